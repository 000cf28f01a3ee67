/*
 * Writes messages through the installed log and reads the file back, to check that a value cannot
 * break out of its line and that the files are private to the user. `initTestCase` directs the log
 * to a temporary folder and starts a local service, which one test asks for a crafted address.
 * Tests take the number of lines before and after an action, so earlier messages do not matter,
 * but the log must point at the shared folder whenever they run.
 */
#include "logging.h"
#include "manager.h"
#include "simserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The log support reads: one line per message whatever a value holds, and no file anyone else can read.
class TestLogging : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Declared after the folder and so destroyed before it, while the log's folder still exists.
    Sim::Server m_service;

    // Reads the file afresh on each call. Empty parts are skipped, since the final line feed would
    // otherwise count as one more line.
    static QStringList lines()
    {
        QFile file(Logging::currentFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The usual mask, under which a file made without a mode would be readable by all.
        ::umask(022);
        // Follows the mask, so the log file is created under it.
        QVERIFY(Logging::install(m_folder.path()));
        QVERIFY(m_service.listen());
        m_service.setTestRoutes(true);
        Manager::API_BASE = m_service.origin() + QStringLiteral("/api/mini");
    }

    // An address handed out in an answer is logged by its path, decoded.
    void addressPathCannotAddALine()
    {
        const QString forged = QStringLiteral("2024-01-01T00:00:00.000 warning kestrel.app: forged");
        const QString url = m_service.origin() + QStringLiteral("/gps/day%0A") +
                            QString::fromLatin1(QUrl::toPercentEncoding(forged)) + QStringLiteral("%0D.txt");
        const qsizetype before = lines().size();
        QObject receiver;
        bool answered = false;
        Manager::getContentFromURL(url, &receiver, [&](const QString &) { answered = true; });
        // Runs the event loop until the answer arrives; the request cannot finish without it.
        QTRY_VERIFY(answered);

        const QStringList added = lines().mid(before);
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().contains(QStringLiteral("/gps/day\\n2024-01-01T00:00:00.000 warning "
                                                       "kestrel.app: forged\\r.txt")),
                 qPrintable(added.first()));
    }

    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("logged");
        QTest::newRow("line feed and carriage return") << "a\nb\r\nc"
                                                       << "a\\nb\\r\\nc";
        QTest::newRow("tab, escape, bell") << "a\tb\x1b[2Jc\x07"
                                           << "a\\tb\\x1b[2Jc\\x07";
        QTest::newRow("delete") << "a\x7f"
                                << "a\\x7f";
        QTest::newRow("C1 next line") << QStringLiteral("a\u0085b") << "a\\x85b";
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
        QTest::newRow("backslash, so an escape is never ambiguous") << "C:\\n"
                                                                    << "C:\\\\n";
        QTest::newRow("plain text and Chinese untouched")
            << QStringLiteral("Unit 7 巡逻车 ~!") << QStringLiteral("Unit 7 巡逻车 ~!");
    }

    void controlCharactersAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QString, logged);
        const qsizetype before = lines().size();
        // `noquote` matters: by default the stream quotes and escapes strings itself, which would
        // hide what the log does.
        qCInfo(lcApp).noquote() << "value:" << value;
        const QStringList added = lines().mid(before);
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().endsWith(QStringLiteral("kestrel.app: value: ") + logged),
                 qPrintable(added.first()));
    }

    // The current file and every rotated one are readable and writable by the user alone.
    void everyLogFileIsPrivate()
    {
        QTemporaryDir folder;
        QVERIFY(Logging::install(folder.path(), 400, 2));
        // The 40 letters alone make 800 bytes over 20 messages, twice the 400 given as limit, so
        // the log rotates repeatedly and must drop its oldest files.
        for (int i = 0; i < 20; ++i)
            qCInfo(lcApp) << "line" << i << QString(40, u'x');
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files, (QStringList{"kestrel.log", "kestrel.log.1", "kestrel.log.2"}));
        for (const QString &name : files) {
            struct stat info = {};
            QCOMPARE(::stat(QFile::encodeName(folder.filePath(name)).constData(), &info), 0);
            // The mask strips the file type bits. Under umask 022 a file created with the usual
            // 0666 would show 0644 here.
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
        }
        // Moves the log back before the local folder is deleted.
        QVERIFY(Logging::install(m_folder.path()));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
