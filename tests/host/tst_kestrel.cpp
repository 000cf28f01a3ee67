/*
 * Starts the built console program as a separate process and judges it from outside: by exit code,
 * standard output and error, its log file and whether it is still running. Temporary folders
 * passed in through HOME and the XDG variables keep these runs away from the settings and log of
 * whoever runs the tests. The service order cases build a new home for every row, while the other
 * cases share one that initTestCase makes ready. The single-instance case counts lines in the
 * shared log, so it depends on what the others leave there.
 */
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

    // Starts from the caller's own environment, so that PATH and the like stay, and then overrides
    // what would let the machine's state into a run.
    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        // Lets the program open its windows on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A value set in the developer's shell would otherwise take part in choosing the service;
        // serviceOrder() puts the variable back for the rows that need it.
        env.remove(QStringLiteral("KESTREL_SERVICE"));
        return env;
    }

    static QString log(const QString &home)
    {
        QFile file(home + QStringLiteral("/state/kestrel/kestrel.log"));
        // A log that does not exist yet reads as empty, so callers can poll from the moment the
        // process starts.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString log() const { return log(m_home.path()); }

    // The single-instance socket's folder, private as the session's is.
    static bool makeRuntimeFolder(const QString &home)
    {
        // mkpath also succeeds when the folder is already there. The permissions come to 0700,
        // which is what XDG_RUNTIME_DIR calls for.
        return QDir(home).mkpath(QStringLiteral("run")) &&
               QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
    }

    // Runs in the shared home. The environment has to be set before the start, and whatever was
    // set on the process earlier is replaced here.
    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment(m_home.path()));
        process.start(QStringLiteral(KESTREL_PROGRAM), arguments);
        QVERIFY(process.waitForStarted());
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining cases, which could not run properly without
    // the runtime folder.
    void initTestCase() { QVERIFY(makeRuntimeFolder(m_home.path())); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // expected in standard output, else standard error
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Kestrel Console " KESTREL_VERSION "\n";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--service <URL>";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "Usage: Kestrel [options]";
        // The misspelling is deliberate. The program is expected to name the option without its
        // dashes and end with 2.
        QTest::newRow("unknown option") << QStringList{"--servcie", "x"} << 2 << "Unknown option 'servcie'.";
        QTest::newRow("stray argument") << QStringList{"https://dispatch.example"} << 2
                                        << "Unexpected argument 'https://dispatch.example'.";
        QTest::newRow("service without a URL")
            << QStringList{"--service"} << 2 << "Missing value after '--service'.";
        // The address itself holds no "https", so a message that merely repeats it does not pass:
        // the text has to mention the required scheme.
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
        // A program that took the arguments as a normal start would keep running and fail here
        // after ten seconds.
        QVERIFY(kestrel.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(kestrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kestrel.exitCode(), exitCode);
        // Rows with exit code 0 look in standard output and the refusals in standard error, so a
        // message written to the wrong stream fails the row.
        const QString text = QString::fromUtf8(exitCode == 0 ? kestrel.readAllStandardOutput()
                                                             : kestrel.readAllStandardError());
        QVERIFY2(text.contains(output), qPrintable(text));
    }

    // Started from a folder of the user's, the program loads its libraries from where it was built
    // or installed and the system's folders only: never from the folder it happens to start in.
    void librariesNeverComeFromTheStartingFolder()
    {
        QTemporaryDir folder;
        QProcess kestrel;
        // The process is started by hand because start() would set the plain environment again and
        // lose LD_DEBUG.
        QProcessEnvironment env = environment(m_home.path());
        // Makes the dynamic loader of glibc write each library search to standard error, including
        // a "trying file=" line for every path it tries.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
        kestrel.setProcessEnvironment(env);
        kestrel.setWorkingDirectory(folder.path());
        kestrel.start(QStringLiteral(KESTREL_PROGRAM), {QStringLiteral("--version")});
        QVERIFY(kestrel.waitForFinished(10000));
        QCOMPARE(kestrel.exitCode(), 0);
        const QStringList trace = QString::fromLocal8Bit(kestrel.readAllStandardError()).split(u'\n');
        QStringList relative;
        for (const QString &line : trace) {
            // The marker is 12 characters long, so at + 12 is where the path begins. "trying
            // file=/usr/lib/libz.so.1" passes, while "trying file=./libz.so.1" is collected, since
            // a relative path is resolved against the starting folder.
            const qsizetype at = line.indexOf(QLatin1String("trying file="));
            if (at >= 0 && !line.mid(at + 12).startsWith(u'/'))
                relative.append(line.trimmed());
        }
        // Without a trace there would be no relative paths either, and the next check would pass
        // having examined nothing. Splitting empty output still gives one entry, hence a threshold
        // well above that.
        QVERIFY2(trace.size() > 10, "the loader wrote no trace");
        QVERIFY2(relative.isEmpty(), qPrintable(relative.mid(0, 3).join(u'\n')));
    }

    // Where the service comes from: the command line, then KESTREL_SERVICE, then the user's
    // settings file, then the system's (XDG_CONFIG_DIRS, /etc/xdg by default). Only a refused
    // command line or environment ends the start; otherwise the login page asks.
    void serviceOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable"); // KESTREL_SERVICE
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("system");
        QTest::addColumn<int>("exitCode");   // -1: keeps running
        QTest::addColumn<QString>("output"); // in the log while running, else in standard error

        // Each source gets its own host name, so the address in the log tells which one won. The
        // first four rows take away the strongest remaining source one at a time.
        const QStringList cli{"--service", "https://cli.example"};
        const QString env = "https://env.example";
        const QString user = "https://user.example";
        const QString system = "https://system.example:8443";
        const QString asks = "starting without a service, asking on the login page: ";
        QTest::newRow("command line first")
            << cli << env << user << system << -1 << "starting against https://cli.example";
        QTest::newRow("environment next")
            << QStringList() << env << user << system << -1 << "starting against https://env.example";
        // An empty string in the variable, user or system column means that source is absent:
        // serviceOrder() then sets no variable and writes no file.
        QTest::newRow("user setting next")
            << QStringList() << "" << user << system << -1 << "starting against https://user.example";
        QTest::newRow("system setting last")
            << QStringList() << ""
            << "" << system << -1 << "starting against https://system.example:8443";
        QTest::newRow("nothing: the login page asks")
            << QStringList() << ""
            << ""
            << "" << -1 << asks + "No dispatch service is configured";
        // A usable system address is present on purpose: a refused user setting must lead to the
        // question on the login page, not to the next source.
        QTest::newRow("refused user setting: asks, the system one is not used")
            << QStringList() << ""
            << "ftp://user.example" << system << -1
            << asks + "The service address \"ftp://user.example\" must start with https://.";
        QTest::newRow("refused system setting: asks")
            << QStringList() << ""
            << ""
            << "http://system.example" << -1 << asks + "Refusing plain http to system.example";
        // Both settings files hold good addresses here, yet the bad variable must end the program
        // with 2 instead of being passed over.
        QTest::newRow("refused environment ends the start")
            << QStringList() << "http://env.example" << user << system << 2
            << "Refusing plain http to env.example";
    }

    void serviceOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(QString, user);
        QFETCH(QString, system);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        // New folders for every row keep the log, settings and socket of one row from being seen
        // by the next.
        QTemporaryDir home;
        QTemporaryDir systemDirs;
        // Writes the settings file below the given folder, or nothing for an empty service. The
        // folder has to come first because QFile does not create it. The file is closed when the
        // lambda returns, so its content is on disk before the program starts.
        const auto writeSettings = [](const QString &folder, const QString &service) {
            if (service.isEmpty())
                return true;
            QFile file(folder + QStringLiteral("/kestrel/kestrel.ini"));
            return QDir(folder).mkpath(QStringLiteral("kestrel")) && file.open(QIODevice::WriteOnly) &&
                   file.write("[General]\nservice=" + service.toUtf8() + "\n") > 0;
        };
        QVERIFY(writeSettings(home.filePath(QStringLiteral("config")), user));
        QVERIFY(writeSettings(systemDirs.path(), system));
        QVERIFY(makeRuntimeFolder(home.path()));

        QProcessEnvironment env = environment(home.path());
        // Takes the place of the default /etc/xdg, so a Kestrel setting installed on the test
        // machine cannot decide a row.
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), systemDirs.path());
        if (!variable.isEmpty())
            env.insert(QStringLiteral("KESTREL_SERVICE"), variable);
        QProcess kestrel;
        kestrel.setProcessEnvironment(env);
        kestrel.start(QStringLiteral(KESTREL_PROGRAM), arguments);
        QVERIFY(kestrel.waitForStarted());
        // Rows with an exit code end here; those with -1 go on to the log and must still be
        // running.
        if (exitCode >= 0) {
            QVERIFY(kestrel.waitForFinished(10000));
            QCOMPARE(kestrel.exitCode(), exitCode);
            const QString text = QString::fromUtf8(kestrel.readAllStandardError());
            QVERIFY2(text.contains(output), qPrintable(text));
            return;
        }
        // Waits for the words that "starting against" and "starting without a service" share. A
        // wrong choice of service therefore fails at the next check with the whole log shown, not
        // after a ten-second timeout.
        QTRY_VERIFY_WITH_TIMEOUT(log(home.path()).contains(u"starting "), 10000);
        QVERIFY2(log(home.path()).contains(output), qPrintable(log(home.path())));
        QCOMPARE(kestrel.state(), QProcess::Running);
        kestrel.terminate();
        QVERIFY(kestrel.waitForFinished());
    }

    void secondStartRaisesTheFirstAndEnds()
    {
        // Plain http is accepted for this loopback address, unlike the other host in
        // commandLine_data(). These are also the two arguments the log line below counts.
        const QStringList arguments{QStringLiteral("--service"), QStringLiteral("http://127.0.0.1:9")};
        QProcess first;
        start(first, arguments);
        const QString socket = m_home.filePath(QStringLiteral("run/kestrel-console"));
        // The socket shows that the first start is ready to be found. Starting the second any
        // sooner could let both take themselves for the first.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

        QProcess second;
        start(second, arguments);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        // The first process writes this line in its own time, perhaps after the second has ended,
        // so the log is polled.
        QTRY_VERIFY(log().contains(QStringLiteral("a later start handed over 2 arguments: window raised")));
        QCOMPARE(first.state(), QProcess::Running);

        // Killed, it leaves its socket behind; the next start is not fooled by it.
        first.kill();
        QVERIFY(first.waitForFinished());
        // Makes sure the stale socket is really there; without it the third start would prove
        // nothing.
        QVERIFY(QFile::exists(socket));
        QProcess third;
        start(third, arguments);
        // One line comes from the first start and one from the third, as the second hands over
        // without writing any. If the third took the dead socket for a running program, the count
        // would stay at 1. Another case that logs "starting against" in the shared home would
        // upset this count.
        QTRY_VERIFY_WITH_TIMEOUT(log().count(QStringLiteral("starting against")) == 2, 10000);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(third.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(TestKestrel)
#include "tst_kestrel.moc"
