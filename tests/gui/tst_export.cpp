#include "consolefixture.h"
#include "consolesteps.h"
#include "exportfiles.h"
#include "lists/devicelistmodel.h"
#include "lists/groupmembermodel.h"
#include "page/devicelist.h"
#include "pageresult.h"
#include "simserver.h"
#include "toast.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int loadTimeout = 10000;

// Names that trouble spreadsheets and readers, put on the demo account's first devices.
const QList<QString> HardNames = {
    QStringLiteral("Patrol, north"), QStringLiteral("The \"big\" one"), QStringLiteral("Two\nlines"),
    QStringLiteral("=1+1"),          QStringLiteral("+49 desk"),        QStringLiteral("-minus"),
    QStringLiteral("@home"),         QStringLiteral("وحدة ٧"),          QStringLiteral("🚒 Fire 🔥"),
};

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    Sim::Server &m_server = m_console.server;
    PageResult m_page;

    static void tap(QWidget *widget) { ConsoleFixture::tap(widget); }

    DeviceListPage *openDevices()
    {
        m_page.open(m_console.navigator, QStringLiteral("/devicelist"));
        auto *page = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
        if (page)
            (void)QTest::qWaitFor([page] { return page->state()->loadState != DL::LOADING; }, loadTimeout);
        return page;
    }

    void openMembers(qint64 gid)
    {
        m_page.open(m_console.navigator, QStringLiteral("/member"),
                    {{QStringLiteral("gid"), QString::number(gid)}});
        QTRY_VERIFY_WITH_TIMEOUT(m_console.memberList() && m_console.memberList()->model()->rowCount() > 0,
                                 loadTimeout);
    }

    // The header's Export, then the sheet's row (0 CSV, 1 PDF, 2 Print).
    void exportAs(int item)
    {
        tap(m_console.find<MyButton>(QStringLiteral("exportList")));
        ModalOverlay *sheet = nullptr;
        QTRY_VERIFY((sheet = m_console.dialog("actionSheet")));
        // A row pressed while the sheet still rises moves away before the button is let go.
        QTRY_COMPARE(sheet->content()->geometry().bottom(), sheet->rect().bottom());
        tap(sheet->findChild<MyListTitle *>(QStringLiteral("item%1").arg(item)));
    }

    QFileDialog *saveDialog() const
    {
        for (auto *dialog : m_console.window.findChildren<QFileDialog *>(QStringLiteral("exportDialog"))) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // The path typed over the offered name, and Return.
    void saveTo(const QString &path)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(saveDialog(),
                                  qPrintable(ConsoleSteps::openDialogs(m_console).join(u',') + u'|' +
                                             m_console.visibleToasts().join(u'|')),
                                  loadTimeout);
        auto *name = saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        Hands::retypeInto(name, path);
        Hands::key(Qt::Key_Return);
    }

    // A list of one page exported to the path, and told so.
    void exportTo(int item, const QString &path)
    {
        exportAs(item);
        saveTo(path);
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(),
                                  QStringList{u"Saved to "_qs + QDir::toNativeSeparators(path)}, loadTimeout);
    }

    void confirmLoadAll()
    {
        ModalOverlay *confirm = nullptr;
        QTRY_VERIFY((confirm = m_console.dialog("confirmDialog")));
        tap(confirm->findChild<MyButton *>(QStringLiteral("confirm")));
    }

    // The rows the page shows, as the list view reads them.
    static QList<POC_DEVICE> shownDevices(DeviceListPage *page)
    {
        QList<POC_DEVICE> shown;
        const QAbstractItemModel *view = page->listView()->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            const QModelIndex index = view->index(row, 0);
            if (index.data(DeviceListModel::KindRole).toInt() != int(DeviceListModel::RowKind::Device))
                continue;
            const qint64 uid = index.data(DeviceListModel::UidRole).toLongLong();
            shown.append(page->listModel()->device(*page->listModel()->positionOfUid(uid)));
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
    }

    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        for (qsizetype i = 0; i < HardNames.size(); ++i)
            m_server.data().device(20001 + i)->name = HardNames.at(i);
        QVERIFY(m_console.signIn());
        ConsoleSteps::activateConsole(m_console);
        m_console.navigator->reset(QStringLiteral("/home"));
        m_server.clearRequests();
        Toast::hide();
    }

    void cleanup()
    {
        m_console.closeDialogs();
        Toast::hide();
    }

    // The whole account, loaded on request, read back by a CSV reader equals the page's rows.
    void deviceCsvReadsBackAsThePageShows()
    {
        DeviceListPage *page = openDevices();
        QVERIFY(page);
        QVERIFY(page->listModel()->hasNextPageRow());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("devices.csv"));

        exportAs(0);
        confirmLoadAll();
        saveTo(path);
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(),
                                  QStringList{u"Saved to "_qs + QDir::toNativeSeparators(path)}, loadTimeout);
        // Every page asked for once, none twice.
        QCOMPARE(m_server.requestCount(QStringLiteral("getUserDeviceList")), 3);
        const QList<POC_DEVICE> shown = shownDevices(page);
        QCOMPARE(shown.size(), 50);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(3) == QByteArray("\xEF\xBB\xBF"));
        const std::optional<QList<QStringList>> rows = ExportFiles::readCsv(path);
        QVERIFY2(rows, "python3 could not read the file");
        QCOMPARE(rows->size(), shown.size() + 1);
        QCOMPARE(rows->first().value(0), QStringLiteral("Device name"));
        QVERIFY(rows->first().value(5).startsWith(u"Expiration Date (UTC"));
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const POC_DEVICE &d = shown.at(i);
            const QString name = ExportFiles::formulaStart(d.name) ? u'\'' + d.name : d.name;
            QCOMPARE(rows->at(i + 1),
                     QStringList({name, d.iccid, QString::number(d.uid), d.online ? "Yes" : "",
                                  d.reg_time.value_or(QString()), d.expired_time.value_or(QString())}));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"devices.csv"});
    }

    // A message's delivery report leaves as the page lists it: each target, delivered and confirmed.
    void deliveryReportCsvReadsBackAsShown()
    {
        const Sim::TaskMessage *sent = nullptr;
        for (const Sim::TaskMessage &m : m_server.data().messages) {
            if (m.userId == 1001 && m.deliveries.size() > 1 &&
                (!sent || m.deliveries.size() > sent->deliveries.size()))
                sent = &m;
        }
        QVERIFY(sent);
        m_console.navigator->open(
            QStringLiteral("/msghistorydetail"),
            {{QStringLiteral("msgid"), QString::number(sent->id)}, {QStringLiteral("msg"), sent->text}});
        QTRY_VERIFY_WITH_TIMEOUT(
            m_console.find(QStringLiteral("delivery%1").arg(sent->deliveries.size() - 1)), loadTimeout);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.csv"));
        exportTo(0, path);
        const std::optional<QList<QStringList>> rows = ExportFiles::readCsv(path);
        QVERIFY(rows);
        QCOMPARE(rows->size(), sent->deliveries.size() + 1);
        for (qsizetype i = 0; i < sent->deliveries.size(); ++i) {
            QWidget *entry = m_console.find(QStringLiteral("delivery%1").arg(i));
            QVERIFY(entry);
            const QString delivered = entry->findChild<QLabel *>(QStringLiteral("deliver"))
                                          ->text()
                                          .section(QStringLiteral(": "), 1);
            auto *confirmedAt = entry->findChild<QLabel *>(QStringLiteral("confirmedAt"));
            const QString confirmed = confirmedAt->isVisibleTo(entry)
                                          ? confirmedAt->text().section(QStringLiteral(" @ "), 1)
                                          : QString();
            const QStringList row = rows->at(i + 1);
            const QString name = entry->findChild<QLabel *>(QStringLiteral("title"))->text();
            QCOMPARE(row.value(0), ExportFiles::formulaStart(name) ? u'\'' + name : name);
            QCOMPARE(row.value(1), QString::number(sent->deliveries.at(i).uid));
            QCOMPARE(row.value(2), delivered);
            QCOMPARE(row.value(3), confirmed);
        }
    }

    // A group's members and privileges as a PDF whose text holds every member.
    void memberPdfHoldsEveryRow()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is missing: install poppler-utils (scripts/setup.sh does)");
        openMembers(501);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("patrol.pdf"));
        exportTo(1, path);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        QCOMPARE(text.exitCode(), 0);
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(pdf.contains(u"Group Members") || pdf.contains(u"Patrol"));
        // Headers wrap at their spaces; their words are all there.
        for (const char *word : {"IMEI", "High", "Priority", "Listening", "Mute", "Record"})
            QVERIFY2(pdf.contains(QLatin1String(word)), word);
        const QAbstractItemModel *rows = m_console.memberList()->model();
        QVERIFY(rows->rowCount() > 1);
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QString uid = rows->index(row, 0).data(GroupMemberModel::UidRole).toString();
            QVERIFY2(pdf.contains(uid), qPrintable(uid + u'\n' + pdf));
        }
    }

    // A disk that fills midway leaves no file and says why.
    void fullDiskLeavesNoFile()
    {
        QVERIFY(openDevices());
        QTemporaryDir folder;
        const ExportFiles::FullDisk full(512);
        QVERIFY(full.isSet());
        exportAs(0);
        confirmLoadAll();
        saveTo(folder.filePath(QStringLiteral("devices.csv")));
        const QString failed = QStringLiteral("Export failed: ");
        QTRY_VERIFY2_WITH_TIMEOUT(m_console.visibleToasts().value(0).startsWith(failed),
                                  qPrintable(m_console.visibleToasts().join(u'|')), loadTimeout);
        QVERIFY(m_console.visibleToasts().value(0).size() > failed.size());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Without a printer nothing opens; the operator is told.
    void printWithoutPrinterSaysSo()
    {
        openMembers(501);
        exportAs(2);
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"No printer"});
        QVERIFY(!m_console.window.findChild<QWidget *>(QStringLiteral("printDialog")));
    }

    // Ticked members copy as tab-separated lines, in the list's order.
    void tickedMembersCopyAsTabText()
    {
        openMembers(501);
        const QAbstractItemModel *rows = m_console.memberList()->model();
        const qint64 first = rows->index(0, 0).data(GroupMemberModel::UidRole).toLongLong();
        const qint64 second = rows->index(1, 0).data(GroupMemberModel::UidRole).toLongLong();
        m_console.tapMember(second);
        m_console.tapMember(first);
        QGuiApplication::clipboard()->clear();
        Hands::key(Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Copied rows: 2"});
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).split(u'\t').value(2), QString::number(first));
        QCOMPARE(lines.at(1).split(u'\t').value(2), QString::number(second));
        QCOMPARE(lines.at(0).split(u'\t').size(), 9);
    }

    // On the device list the row the keyboard is on is what Ctrl+C copies.
    void currentDeviceRowCopies()
    {
        DeviceListPage *page = openDevices();
        QVERIFY(page);
        // The search field has the focus; Down goes into the list, onto its first row.
        Hands::key(Qt::Key_Down);
        QTRY_VERIFY(page->listView()->hasFocus());
        Hands::key(Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Copied rows: 1"});
        const QStringList cells = QGuiApplication::clipboard()->text().split(u'\t');
        const POC_DEVICE first = shownDevices(page).first();
        QCOMPARE(cells.value(0), first.name);
        QCOMPARE(cells.value(2), QString::number(first.uid));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
