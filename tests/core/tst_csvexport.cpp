/*
 * Checks the export of tables as CSV and as tab-separated text, from a single field up to the
 * saved file. A table is a header and rows of texts; devices and deliveries build one, toCsv and
 * toTabText turn it into text, and save writes it to a path and returns an error text or nothing.
 * The first test has the file read back by an independent CSV reader, while others compare exact
 * bytes or cells. The failure tests make a folder or the disk unwritable, save, undo the obstacle
 * and then check, because a failing check leaves the slot at once.
 */
#include "csvexport.h"
#include "exportfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <unistd.h>

namespace {

// Names as operators type them into devices, the hard ones for a spreadsheet.
const QList<std::pair<const char *, QString>> HardNames = {
    {"plain", QStringLiteral("Unit 7")},
    {"comma", QStringLiteral("Patrol, north")},
    {"quote", QStringLiteral("The \"big\" one")},
    {"line break", QStringLiteral("Two\r\nlines")},
    {"bare line feed", QStringLiteral("a\nb")},
    {"formula =", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")")},
    {"formula +", QStringLiteral("+1+1")},
    {"formula -", QStringLiteral("-2")},
    {"formula @", QStringLiteral("@SUM(A1)")},
    {"leading tab", QStringLiteral("\tindent")},
    {"leading CR", QStringLiteral("\rback")},
    {"right-to-left", QStringLiteral("وحدة ٧")},
    {"emoji", QStringLiteral("🚒 Fire 🔥")},
    {"empty", QString()},
};

} // namespace

// The slots share no state. Those that touch the disk make their own temporary folder, which is
// removed with its content when the slot ends, so a slot can also be run alone.
class TestCsvExport : public QObject
{
    Q_OBJECT

private slots:
    // Every hard name survives the trip through a real CSV reader, and a formula comes back as text.
    void hardNamesReadBackAsWritten()
    {
        // The hard name stands between two plain cells. If its quoting breaks, the last cell moves
        // or vanishes and the row no longer compares equal.
        CsvExport::Table table{{QStringLiteral("Case"), QStringLiteral("Name"), QStringLiteral("Last")}, {}};
        for (const auto &[label, name] : HardNames)
            table.rows.append({QString::fromUtf8(label), name, QStringLiteral("end")});
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("devices.csv"));
        QCOMPARE(CsvExport::save(path, table), std::nullopt);

        const std::optional<QList<QStringList>> read = ExportFiles::readCsv(path);
        QVERIFY2(read, "python3 could not read the file as CSV");
        // One more than the rows, for the header. Line breaks inside a name must not add to the
        // count, which they would if the field were left unquoted.
        QCOMPARE(read->size(), table.rows.size() + 1);
        QCOMPARE(read->first(), table.header);
        for (qsizetype i = 0; i < table.rows.size(); ++i) {
            const QString name = table.rows.at(i).at(1);
            // The apostrophe that guards a formula is ordinary content to a CSV reader, so -2
            // comes back as '-2 while Unit 7 comes back unchanged.
            const QString expected = ExportFiles::formulaStart(name) ? u'\'' + name : name;
            QCOMPARE(read->at(i + 1), QStringList({table.rows.at(i).at(0), expected, QStringLiteral("end")}));
        }
    }

    // What a spreadsheet needs to pick the right code page and line ends.
    void bytesAreRfc4180WithBom()
    {
        const QByteArray bytes = CsvExport::toCsv({{QStringLiteral("a"), QStringLiteral("b")},
                                                   {{QStringLiteral("x,y"), QStringLiteral("say \"hi\"")}}});
        // The byte order mark is a literal of its own because a hex escape runs on as long as hex
        // digits follow: \xBF directly before a,b would swallow the a. Quotes inside a field are
        // doubled, and the last row ends in CR LF too.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF"
                                   "a,b\r\n\"x,y\",\"say \"\"hi\"\"\"\r\n"));
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Unit 7"
                               << "Unit 7";
        // The guard looks at the first character, so a minus further in leaves the text alone.
        QTest::newRow("minus inside") << "A-1"
                                      << "A-1";
        QTest::newRow("equals first") << "=1+2"
                                      << "'=1+2";
        // The order matters: =A1,B1 first becomes '=A1,B1 and is then quoted because of the comma.
        // The other way round the apostrophe would stand before the opening quote, and a reader
        // would split the field at the comma.
        QTest::newRow("formula with a comma is quoted after the guard") << "=A1,B1"
                                                                        << "\"'=A1,B1\"";
        // Four characters result: the quote is doubled, and a pair of quotes encloses it.
        QTest::newRow("quote only") << "\""
                                    << "\"\"\"\"";
        QTest::newRow("apostrophe first is left alone") << "'quoted"
                                                        << "'quoted";
    }

    void fieldRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(CsvExport::field(text), written);
    }

    // Pasted rows keep one line each and one cell per column.
    void tabTextKeepsTheGrid()
    {
        // The header h is missing from the result, so the rows alone are copied. A tab or line
        // feed inside a cell becomes a space, the empty last cell keeps its tab, and no line feed
        // follows the last row.
        const QString text = CsvExport::toTabText(
            {{QStringLiteral("h")},
             {{QStringLiteral("a\tb"), QStringLiteral("c\nd")}, {QStringLiteral("e"), {}}}});
        QCOMPARE(text, QStringLiteral("a b\tc d\ne\t"));
    }

    void zoneIsNamedInTheHeader_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("header");
        QTest::newRow("east") << QByteArray("Asia/Shanghai") << "Expiry (UTC+08:00)";
        QTest::newRow("half hour") << QByteArray("Asia/Kolkata") << "Expiry (UTC+05:30)";
        // The offset is -210 minutes. The sign has to be taken off before splitting it into 3
        // hours and 30 minutes, or it would turn up in the minutes as well.
        QTest::newRow("west") << QByteArray("America/St_Johns") << "Expiry (UTC-03:30)";
        QTest::newRow("utc") << QByteArray("UTC") << "Expiry (UTC+00:00)";
    }

    void zoneIsNamedInTheHeader()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, header);
        // A fixed day in January keeps daylight saving time out: St. John's would be at UTC-02:30
        // in summer.
        const QDateTime january(QDate(2025, 1, 15), QTime(12, 0), QTimeZone(zone));
        QCOMPARE(CsvExport::zoned(QStringLiteral("Expiry"), january), header);
    }

    // Devices keep the service's order and every column the list knows about them.
    void devicesTable()
    {
        POC_DEVICE a;
        a.uid = 20001;
        a.iccid = QStringLiteral("861234567890123");
        // The table keeps the raw text, as the expected rows show; the guard against formulas is
        // added when a field is written.
        a.name = QStringLiteral("=cmd");
        a.online = true;
        a.reg_time = QStringLiteral("2024-03-01 08:00:00");
        a.expired_time = QStringLiteral("2026-03-01 08:00:00");
        // Sets just uid and name. The cells for the unset members must be empty, and a device that
        // is not online gets an empty cell instead of a No.
        POC_DEVICE b;
        b.uid = 20002;
        b.name = QStringLiteral("Offline one");
        const CsvExport::Table table = CsvExport::devices({a, b});
        QCOMPARE(table.header.size(), 6);
        QVERIFY(table.header.at(5).contains(u"(UTC"));
        QCOMPARE(table.rows, QList<QStringList>({{"=cmd", "861234567890123", "20001", "Yes",
                                                  "2024-03-01 08:00:00", "2026-03-01 08:00:00"},
                                                 {"Offline one", "", "20002", "", "", ""}}));
    }

    // A target the answer does not name keeps its row, with no uid rather than a 0.
    void deliveriesTable()
    {
        MSG_HISTORY_DETAIL confirmed{20001, QStringLiteral("Unit 7"), QStringLiteral("2026-01-03 09:00:00"),
                                     QStringLiteral("2026-01-03 09:01:00")};
        // The uid 0 marks a target the answer does not name. Written out, it would look like a
        // real number, so the cell stays empty.
        MSG_HISTORY_DETAIL unnamed{0, QStringLiteral("?"), QString(), QString()};
        const CsvExport::Table table = CsvExport::deliveries({confirmed, unnamed});
        QCOMPARE(table.rows,
                 QList<QStringList>(
                     {{"Unit 7", "20001", "2026-01-03 09:00:00", "2026-01-03 09:01:00"}, {"?", "", "", ""}}));
        QVERIFY(table.header.at(3).contains(u"(UTC"));
    }

    // A place the console may not write leaves nothing, not even a temporary file, and says why.
    void unwritableFolderLeavesNoFile_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("folder is a file") << false;
    }

    void unwritableFolderLeavesNoFile()
    {
        QFETCH(bool, readOnly);
        // Folder permissions do not stop root, so the save would succeed and the row would fail
        // for the wrong reason.
        if (readOnly && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir folder;
        QString path = folder.filePath(QStringLiteral("x.csv"));
        if (readOnly) {
            // Reading and entering stay allowed, so that creating a file is what gets refused.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // A plain file takes the place of the folder in the path, so the path cannot be opened
            // whatever the permissions are.
            QFile blocker(folder.filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            path = blocker.fileName() + QStringLiteral("/x.csv");
        }
        const std::optional<QString> error =
            CsvExport::save(path, {{QStringLiteral("a")}, {{QStringLiteral("1")}}});
        // Write access is given back before the checks, so that the temporary folder can be
        // cleaned out even if one of them fails.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(error);
        QVERIFY(!error->isEmpty());
        const QStringList left =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The blocker was made by the test itself and must still be there; anything beyond it
        // would be a leftover of the save.
        QCOMPARE(left, readOnly ? QStringList() : QStringList{QStringLiteral("blocker")});
    }

    // A disk that fills midway: the write stops short and nothing is left, not even part of it.
    void fullDiskLeavesNoFile()
    {
        // The rows make 5890 bytes of CSV (10 of 10, 90 of 11 and 400 of 12 bytes), and the header
        // with its mark adds 9, so the write is long enough to be stopped part-way.
        CsvExport::Table table{{QStringLiteral("Name")}, {}};
        for (int i = 0; i < 500; ++i)
            table.rows.append({QStringLiteral("Device %1").arg(i)});
        QTemporaryDir folder;
        // Built in place inside an optional so that reset can end it before the slot does.
        std::optional<ExportFiles::FullDisk> full(std::in_place, 512);
        // If the obstacle were not in force, the save would succeed and the checks below would
        // point at the wrong cause.
        QVERIFY(full->isSet());
        const std::optional<QString> error = CsvExport::save(folder.filePath(QStringLiteral("x.csv")), table);
        full.reset();
        QVERIFY(error);
        QVERIFY(!error->isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
