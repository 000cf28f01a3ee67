#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The console program as a user starts it from a terminal or the launcher.
class TestKestrel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("KESTREL_SERVICE"));
        return env;
    }

    QString log() const
    {
        QFile file(m_home.filePath(QStringLiteral("state/kestrel/kestrel.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KESTREL_PROGRAM), arguments);
        QVERIFY(process.waitForStarted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // expected in standard output, else standard error
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Kestrel Console " KESTREL_VERSION "\n";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--service <URL>";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "Usage: Kestrel [options]";
        QTest::newRow("unknown option") << QStringList{"--servcie", "x"} << 2 << "Unknown option 'servcie'.";
        QTest::newRow("stray argument") << QStringList{"https://dispatch.example"} << 2
                                        << "Unexpected argument 'https://dispatch.example'.";
        QTest::newRow("service without a URL")
            << QStringList{"--service"} << 2 << "Missing value after '--service'.";
        QTest::newRow("plain http elsewhere")
            << QStringList{"--service", "http://dispatch.example"} << 2 << "https";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess kestrel;
        start(kestrel, arguments);
        QVERIFY(kestrel.waitForFinished(10000));
        QCOMPARE(kestrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kestrel.exitCode(), exitCode);
        const QString text = QString::fromUtf8(exitCode == 0 ? kestrel.readAllStandardOutput()
                                                             : kestrel.readAllStandardError());
        QVERIFY2(text.contains(output), qPrintable(text));
    }

    void secondStartRaisesTheFirstAndEnds()
    {
        const QStringList arguments{QStringLiteral("--service"), QStringLiteral("http://127.0.0.1:9")};
        QProcess first;
        start(first, arguments);
        const QString socket = m_home.filePath(QStringLiteral("run/kestrel-console"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

        QProcess second;
        start(second, arguments);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(log().contains(QStringLiteral("a later start handed over 2 arguments: window raised")));
        QCOMPARE(first.state(), QProcess::Running);

        // Killed, it leaves its socket behind; the next start is not fooled by it.
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(socket));
        QProcess third;
        start(third, arguments);
        QTRY_VERIFY_WITH_TIMEOUT(log().count(QStringLiteral("starting against")) == 2, 10000);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(third.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(TestKestrel)
#include "tst_kestrel.moc"
