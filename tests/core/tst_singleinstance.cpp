#include "singleinstance.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One console per user, decided over a local socket that only the user can reach.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString name() const { return m_dir.filePath(QStringLiteral("console")); }

private Q_SLOTS:
    void laterStartHandsItsArgumentsToTheRunningOne()
    {
        SingleInstance running(name());
        QCOMPARE(running.claim({}), SingleInstance::Role::Primary);
        QSignalSpy activated(&running, &SingleInstance::activated);

        SingleInstance later(name());
        const QStringList arguments{QStringLiteral("--service"), QStringLiteral("https://dispatch.example")};
        QCOMPARE(later.claim(arguments), SingleInstance::Role::Secondary);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toStringList(), arguments);

        // Private to the user: no group or other access to the socket.
        const QFileInfo socket(name());
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void socketLeftByACrashDoesNotBlockTheNextStart()
    {
        // A bound socket nobody listens on, as a killed console leaves it.
        const QByteArray path = name().toLocal8Bit() + "-stale";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));

        SingleInstance next(QString::fromLocal8Bit(path));
        QCOMPARE(next.claim({}), SingleInstance::Role::Primary);
        SingleInstance after(QString::fromLocal8Bit(path));
        QCOMPARE(after.claim({}), SingleInstance::Role::Secondary);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
