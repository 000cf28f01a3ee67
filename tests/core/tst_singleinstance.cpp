/*
 * Checks that of several starts sharing a socket name one becomes the running console and the
 * others hand over to it. The first two tests hold the instances in one process. The third needs
 * real processes, so the program starts itself again with CLAIM_AS_A_START set, and main() then
 * sends it to claimAsAStart() instead of the tests. Parent and children talk over pipes: a byte
 * releases the claim, a line reports the role, and closing the input ends the running one.
 */
#include "singleinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Run as a separate start: waits for the word, claims, prints its role and, as the running one,
// keeps listening until its input closes.
int claimAsAStart(const QString &name)
{
    SingleInstance instance(name);
    char word = 0;
    // Blocks until the parent writes, so that processes started one after another can claim
    // together. If the input closes first, the start gives up with exit code 1.
    if (::read(STDIN_FILENO, &word, 1) != 1 || word != 'g')
        return 1;
    const SingleInstance::Role role = instance.claim({});
    std::fputs(role == SingleInstance::Role::Primary     ? "primary\n"
               : role == SingleInstance::Role::Secondary ? "secondary\n"
                                                         : "alone\n",
               stdout);
    // Output to a pipe is buffered, and the running one goes on into its event loop; without the
    // flush the parent would wait for a line still held here.
    std::fflush(stdout);
    if (role != SingleInstance::Role::Primary)
        return 0;
    // Answers later starts until the test closes this start's input.
    QSocketNotifier closed(STDIN_FILENO, QSocketNotifier::Read);
    // A closed pipe counts as readable, so the notifier fires at the end of input and ends the
    // loop.
    QObject::connect(&closed, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace

// One console per user, decided over a local socket that only the user can reach.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Inside a temporary folder, so the tests do not meet a console the user has open.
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
        // The arguments arrive through the event loop, so claim() may return before the signal is
        // seen.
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
        // bind() creates the file, and closing the descriptor does not remove it. Without listen()
        // a connection to it is refused.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));

        SingleInstance next(QString::fromLocal8Bit(path));
        QCOMPARE(next.claim({}), SingleInstance::Role::Primary);
        // A second claim shows that the first one took over the path and really listens there,
        // rather than merely ignoring the leftover.
        SingleInstance after(QString::fromLocal8Bit(path));
        QCOMPARE(after.claim({}), SingleInstance::Role::Secondary);
    }

    // Starts released at the same moment: exactly one becomes the running console, every other
    // one hands its arguments to it.
    void simultaneousStartsMakeOneRunningConsole()
    {
        constexpr int starts = 12;
        for (int round = 0; round < 3; ++round) {
            // A fresh name for each round, so that no socket from the round before decides the
            // outcome.
            const QString shared = name() + QStringLiteral("-together-") + QString::number(round);
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int i = 0; i < starts; ++i) {
                auto process = std::make_unique<QProcess>();
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("CLAIM_AS_A_START"), shared);
                process->setProcessEnvironment(env);
                process->start(QCoreApplication::applicationFilePath(), {});
                QVERIFY(process->waitForStarted());
                processes.push_back(std::move(process));
            }
            // The word goes out only after each process has started, or the early ones would have
            // claimed before the late ones existed.
            for (auto &process : processes)
                process->write("g");
            QMap<QString, int> roles;
            for (auto &process : processes) {
                QVERIFY(QTest::qWaitFor([&] { return process->canReadLine(); }, 20000));
                ++roles[QString::fromLatin1(process->readLine().trimmed())];
            }
            // Comparing the whole map also rules out "alone": one primary and 11 secondaries leave
            // no room for another role.
            QCOMPARE(roles, (QMap<QString, int>{{"primary", 1}, {"secondary", starts - 1}}));
            // Inputs are closed only after the roles are read, because the running one has to keep
            // answering until the last start has claimed.
            for (auto &process : processes) {
                process->closeWriteChannel();
                // Secondaries end by themselves, and waitForFinished() returns false for a process
                // that has already ended, hence the check of the state first.
                QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(10000));
                QCOMPARE(process->exitCode(), 0);
            }
        }
    }
};

// Written out instead of a QTEST macro because the role has to be chosen before any test runs.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("CLAIM_AS_A_START")) {
        QCoreApplication application(argc, argv);
        return claimAsAStart(qEnvironmentVariable("CLAIM_AS_A_START"));
    }
    QCoreApplication application(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
