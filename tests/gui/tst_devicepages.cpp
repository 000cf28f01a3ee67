/*
 * Exercises the device list, its picker modes and the device detail page through real input events
 * against a simulated service. Tests open a page, click or type, and then compare three things:
 * what the view shows, what the list's model holds and what requests the service received. The
 * model keeps the loaded devices while the view may show a filtered part of them, so helpers
 * translate between device positions, model rows and view rows. Delayed, refused or dropped
 * answers set up the races and failures. Each test begins with fresh seed data, a new sign-in, the
 * home page and an empty request log.
 */
#include "appwindow.h"
#include "basepage.h"
#include "common.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "keyboard.h"
#include "lists/devicelistmodel.h"
#include "lists/devicerowdelegate.h"
#include "localservice.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "page/devicedetail.h"
#include "page/devicelist.h"
#include "pageresult.h"
#include "routes.h"
#include "simserver.h"
#include "toast.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/palette.h"
#include "ui/searchfield.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

// Lets the route parameters travel through QVariant, which QTest's data columns and QFETCH need
// for a type of one's own.
Q_DECLARE_METATYPE(RouteRequest::Params)

namespace {

// Milliseconds, the upper limit for waits on the service; the waits end as soon as their condition
// holds.
constexpr int loadTimeout = 5000;
// Stands for "no date" in the int columns of the data tables. The smallest int can't be mistaken
// for a real day offset such as -400.
constexpr int noDate = std::numeric_limits<int>::min();

// Consecutive uids: uidRange(20001, 20) gives 20001 to 20020, the first page of the list. A count
// of 0 gives an empty list.
QList<qint64> uidRange(qint64 first, int count)
{
    QList<qint64> uids;
    for (int i = 0; i < count; ++i)
        uids.append(first + i);
    return uids;
}

// Noon of a local day, so the day survives the service's China-time texts in every time zone.
std::optional<QDateTime> localDay(int offset)
{
    // The marker must be caught before the arithmetic below, which would otherwise treat it as a
    // huge number of days.
    if (offset == noDate)
        return std::nullopt;
    return QDateTime(QDate::currentDate().addDays(offset), QTime(12, 0));
}

} // namespace

// Holds one console for the whole run. The pages belong to the navigator, so the tests keep plain
// pointers to them and use them only while the page is still open.
class TestDevicePages : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    // These two references point into m_console, which must therefore stay declared before them.
    Sim::Server &m_server = m_console.server;
    QWidget &m_window = m_console.window;
    // Null until initTestCase() has started the console, so nothing that uses it can run earlier.
    Navigator *m_navigator = nullptr;
    // Records how a page opened through it ended: how often it finished and the value it handed
    // back.
    PageResult m_page;

    // Null if the current page is of another kind. The helpers below use the result unchecked, so
    // they need a console page in front.
    BasePageWidget *current() const { return qobject_cast<BasePageWidget *>(m_navigator->currentPage()); }

    // Visibility is judged relative to the page, so the answer depends on the page's own layout
    // and not on the state of the window. A hidden or missing label reads as an empty string.
    QString statusText() const
    {
        const auto *label = current()->findChild<QLabel *>(QStringLiteral("loadStatus"));
        return label && label->isVisibleTo(current()) ? label->text() : QString();
    }

    QStringList visibleToasts() const { return m_console.visibleToasts(); }
    ModalOverlay *dialog(const char *name) const { return m_console.dialog(name); }

    static void tap(QWidget *control) { ConsoleFixture::tap(control); }

    void tapButton(const char *name) { tap(current()->findChild<MyButton *>(QLatin1String(name))); }

    // Opens the list with the parameters and waits until its first page is in or failed.
    DeviceListPage *openList(const RouteRequest::Params &params = {}, const QVariant &argument = {})
    {
        // Opening through m_page is what lets the picker tests ask afterwards for the result.
        // Tests that reach a picker from the group page can't use it and look at the service
        // instead.
        m_page.open(m_navigator, QStringLiteral("/devicelist"), params, argument);
        auto *page = qobject_cast<DeviceListPage *>(m_navigator->currentPage());
        // Leaving the loading state covers success and failure alike, so callers that need devices
        // check for them. The wait's own result is dropped.
        if (page)
            (void)QTest::qWaitFor([page] { return page->state()->loadState != DL::LOADING; }, loadTimeout);
        return page;
    }

    // Clicks a row of listModel() where the view draws it.
    static void tapRow(DeviceListPage *page, int row)
    {
        // The row counts in the unfiltered model. viewIndex() translates it for the view, where a
        // search gives the same device another row.
        Hands::clickRow(page->listView(), page->viewIndex(page->listModel()->index(row)));
    }

    // Positions count devices, not rows. In a picker with a "Select All" row on top, device 0 is
    // in row 1, and indexOfDevice() takes care of that shift.
    static void tapDevice(DeviceListPage *page, qsizetype position)
    {
        tapRow(page, page->listModel()->indexOfDevice(position).row());
    }

    // The check box is painted by the delegate and is no widget of its own, so its place is
    // computed from the row's rectangle and the view's font.
    static void tapBroadcast(DeviceListPage *page, qsizetype position)
    {
        QListView *view = page->listView();
        const QModelIndex index = page->viewIndex(page->listModel()->indexOfDevice(position));
        // Scrolling has to come first, because visualRect() below describes where the row lies in
        // the viewport at that moment.
        Hands::scrollToRow(view, index);
        // A failed check inside the scrolling helper returns from that helper alone. Without this
        // test the click would still be made, at a meaningless place.
        if (QTest::currentTestFailed())
            return;
        Hands::click(view->viewport(),
                     DeviceRowDelegate::broadcastBoxRect(view->visualRect(index), view->font()).center());
    }

    static SearchField *searchField(DeviceListPage *page) { return page->findChild<SearchField *>(); }

    // The devices the list shows, in order, read as the view reads them.
    static QList<qint64> shownUids(DeviceListPage *page)
    {
        QList<qint64> uids;
        // The view's own model is the filtered one, unlike listModel(), which keeps the hidden
        // devices as well.
        const QAbstractItemModel *shown = page->listView()->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            const QModelIndex index = shown->index(row, 0);
            // Leaves out the rows that are not devices, such as "Select All" and "Next Page".
            if (index.data(DeviceListModel::KindRole).toInt() == int(DeviceListModel::RowKind::Device))
                uids.append(index.data(DeviceListModel::UidRole).toLongLong());
        }
        return uids;
    }

    // Empty while the label is hidden, as it is before a search. Otherwise it reads like "2 of
    // 40", the matches against the devices loaded so far.
    static QString searchCounts(DeviceListPage *page)
    {
        const auto *counts = page->findChild<QLabel *>(QStringLiteral("searchCounts"));
        return counts->isVisibleTo(page) ? counts->text() : QString();
    }

    // The progress bar shows exactly as long as the list fetches further pages by itself, so its
    // visibility is the signal to wait on.
    static bool backgroundLoading(DeviceListPage *page)
    {
        return page->findChild<QProgressBar *>(QStringLiteral("searchProgress"))->isVisibleTo(page);
    }

    // Types into the search field and waits until the rest of the account is in.
    void search(DeviceListPage *page, const QString &text)
    {
        Hands::typeInto(searchField(page)->lineEdit(), text);
        // Results are complete only when the remaining pages are in. If the wait fails, the
        // failure is recorded but the calling test continues.
        QTRY_VERIFY_WITH_TIMEOUT(!backgroundLoading(page), loadTimeout);
    }

    // The field's own clear button, as a user empties it.
    static void clearSearch(DeviceListPage *page)
    {
        tap(searchField(page)->findChild<QWidget *>(QStringLiteral("searchClear")));
        QCOMPARE(searchField(page)->text(), QString());
    }

    // A row of the detail page on screen; rows are made afresh at every redraw, so the one shown.
    QWidget *detailRow(int row) const
    {
        // Rows of the previous drawing can still exist under the same name, hidden and waiting for
        // deletion, so the search goes by visibility. The result is null after the timeout and
        // must be fetched again after a redraw.
        const QString name = QStringLiteral("row%1").arg(row);
        QWidget *shown = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (auto *w : current()->findChildren<QWidget *>(name)) {
                    if (w->isVisible())
                        shown = w;
                }
                return shown != nullptr;
            },
            loadTimeout);
        return shown;
    }

    // Opens the detail page from the management list and waits for its rows.
    DeviceDetailPage *openDetail(DeviceListPage *list, qsizetype position)
    {
        // The position is a device position in the list, not a uid. Waiting for row 0 means that
        // the answer of getDevice has been drawn.
        tapDevice(list, position);
        auto *page = qobject_cast<DeviceDetailPage *>(m_navigator->currentPage());
        if (page)
            (void)detailRow(0);
        return page;
    }

    // A detail page control by the name a table gives it: a bottom bar button, or "rename".
    QWidget *detailControl(const QString &name) const
    {
        // Renaming has no button: it starts from the name row, which is row 1, below the IMEI. It
        // is looked up anew on each call because rows are remade.
        return name == u"rename" ? detailRow(1) : current()->findChild<MyButton *>(name);
    }

    // Clicks what lies over the window at the control's place, as a click meant for the control
    // lands on a toast or a dialog's barrier that covers it.
    void clickOverlayAt(QWidget *control)
    {
        // Looks for a visible toast or dialog overlay anywhere in the window; if there are
        // several, the last one found is used.
        QWidget *over = nullptr;
        for (auto *layer : m_window.findChildren<QWidget *>()) {
            if ((layer->objectName() == u"toast" || qobject_cast<ModalOverlay *>(layer)) &&
                layer->isVisible())
                over = layer;
        }
        QVERIFY2(over, "nothing covers the window");
        // Carries the control's centre to window coordinates and then to those of the overlay. A
        // centre at (400, 560) in the window becomes (100, 20) in an overlay placed at (300, 540).
        Hands::click(over, over->mapFrom(&m_window, control->mapTo(&m_window, control->rect().center())));
    }

    // Returns a copy of the rows, so it must be called again to see a change. The cast is
    // unchecked and relies on the detail page's state being of this type.
    static QList<TEMP_LIST_ELEMENT> rowsOf(DeviceDetailPage *page)
    {
        return static_cast<SomethingDetailPageState *>(page->state())->rows;
    }

    // Replaces the text already in the field instead of adding to it, as the dialog opens with the
    // current name filled in.
    void answerInputDialog(const QString &text)
    {
        QTRY_VERIFY(dialog("inputDialog"));
        Hands::retypeInto(dialog("inputDialog")->findChild<QLineEdit *>(), text);
        tap(dialog("inputDialog")->findChild<MyButton *>(QStringLiteral("ok")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        m_navigator = m_console.navigator;
        // Clicks and focus need a window that is really on screen, so no test runs before it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Faults go before signing in, or one left by the previous test could answer the sign-in. The
    // request log is cleared after it, so the tests count from zero.
    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        QVERIFY(m_console.signIn());
        m_navigator->reset(QStringLiteral("/home"));
        m_server.clearRequests();
        Toast::hide();
    }

    // Also runs after a failed test, where a dialog may still be open and would take the next
    // test's clicks.
    void cleanup()
    {
        m_console.closeDialogs();
        Toast::hide();
    }

    void pagingAppendsUntilTheLastPage()
    {
        DeviceListPage *page = openList();
        QVERIFY(page);
        DeviceListModel *model = page->listModel();
        // The seed has 50 devices and a page holds 20, so the list grows from 20 to 40 to 50. The
        // "Next Page" row adds one to the row count until the last page is in.
        QCOMPARE(model->devices().size(), 20);
        QVERIFY(model->hasNextPageRow());
        QCOMPARE(model->rowCount(), 21);
        // The body carries the uids the service is to leave out; a plain list sends an empty JSON
        // array.
        QCOMPARE(m_server.lastRequest(QStringLiteral("getUserDeviceList")).body, QByteArray("[]"));
        QCOMPARE(m_server.lastRequest(QStringLiteral("getUserDeviceList")).verb, QStringLiteral("POST"));

        // A second tap while the page is on its way sends nothing more.
        m_server.setFault(QStringLiteral("getUserDeviceList"), {.delayMs = 300, .times = 1});
        // The 300 ms delay keeps the first request open while the second tap arrives. Without it
        // the second tap could be a rightful request for the page after.
        tapRow(page, model->rowCount() - 1);
        tapRow(page, model->rowCount() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(model->devices().size(), 40, loadTimeout);
        // One request for the first page and one for the second; a third would be the repeated
        // tap.
        QCOMPARE(m_server.requestCount(QStringLiteral("getUserDeviceList")), 2);
        // Page indexes start at 0, so the second page is number 1 and begins with device 20021.
        QCOMPARE(m_server.lastRequest(QStringLiteral("getUserDeviceList")).query.constLast(),
                 qMakePair(QString("pageIdx"), QString("1")));
        QCOMPARE(model->device(20).uid, 20021);
        QVERIFY(model->hasNextPageRow());

        tapRow(page, model->rowCount() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(model->devices().size(), 50, loadTimeout);
        // With the last page in, the row is gone and rows and devices are equal in number again.
        QVERIFY(!model->hasNextPageRow());
        QCOMPARE(model->rowCount(), 50);
        QCOMPARE(model->device(49).uid, 20050);
    }

    void pickerResults_data()
    {
        QTest::addColumn<RouteRequest::Params>("params");
        QTest::addColumn<QList<qint64>>("argument");
        QTest::addColumn<QStringList>("steps");      // device positions, "all", "ok" or "back"
        QTest::addColumn<QList<qint64>>("expected"); // empty: the page hands back nothing

        // The three kinds of picker: selOne allows a single pick, selMode alone several, and
        // selAll2Back = false makes "Select All" tick rows instead of closing with the marker.
        const RouteRequest::Params one{{"selMode", "true"}, {"selOne", "true"}};
        const RouteRequest::Params many{{"selMode", "true"}};
        const RouteRequest::Params tickAll{{"selMode", "true"}, {"selAll2Back", "false"}};
        QTest::newRow("single: a second pick replaces the first")
            << one << QList<qint64>{} << QStringList{"0", "3", "ok"} << QList<qint64>{20004};
        QTest::newRow("single: tapping the pick again clears it")
            << one << QList<qint64>{} << QStringList{"3", "3", "ok"} << QList<qint64>{};
        // Positions 5, 0 and 2 are the uids 20006, 20001 and 20003; the result comes in list order
        // and not in the order of the taps. Position 7 is ticked and unticked, so it is missing.
        QTest::newRow("multiple: list order, untapped twice is off")
            << many << QList<qint64>{} << QStringList{"5", "0", "2", "7", "7", "ok"}
            << QList<qint64>{20001, 20003, 20006};
        // The two posted uids don't appear in the list, so position 0 is now 20003.
        QTest::newRow("multiple: posted uids are left out")
            << many << QList<qint64>{20001, 20002} << QStringList{"0", "ok"} << QList<qint64>{20003};
        QTest::newRow("Select All hands back the marker")
            << many << QList<qint64>{} << QStringList{"all"} << QList<qint64>{-1};
        // Ticks the 20 devices loaded so far and not the account's 50, because no further page has
        // been asked for.
        QTest::newRow("Select All ticks the loaded rows")
            << tickAll << QList<qint64>{} << QStringList{"all", "ok"} << uidRange(20001, 20);
        QTest::newRow("nothing picked") << many << QList<qint64>{} << QStringList{"ok"} << QList<qint64>{};
        QTest::newRow("back control")
            << many << QList<qint64>{} << QStringList{"4", "back"} << QList<qint64>{};
    }

    void pickerResults()
    {
        QFETCH(RouteRequest::Params, params);
        QFETCH(QList<qint64>, argument);
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, expected);

        // An empty list becomes an invalid QVariant, so the page is opened as if no argument had
        // been given.
        DeviceListPage *page =
            openList(params, argument.isEmpty() ? QVariant() : QVariant::fromValue(argument));
        QVERIFY(page);
        // The "Select All" row exists exactly where several picks are allowed. The step "all"
        // relies on it being row 0.
        QCOMPARE(page->listModel()->kindOf(page->listModel()->index(0)) ==
                     DeviceListModel::RowKind::SelectAll,
                 !params.contains({"selOne", "true"}));
        if (!argument.isEmpty()) {
            // JSON text, as the service reads it by its content type.
            const Sim::Request sent = m_server.lastRequest(QStringLiteral("getUserDeviceList"));
            QCOMPARE(sent.body, QByteArray("[20001,20002]"));
            QCOMPARE(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
        }
        for (const QString &step : steps) {
            if (step == u"all")
                tapRow(page, 0);
            else if (step == u"ok")
                tapButton("ok");
            else if (step == u"back")
                ConsoleSteps::leaveByBack(m_console);
            else
                tapDevice(page, step.toInt());
        }
        // Finishing exactly once matters for both ways out, OK and the back control, since whoever
        // opened the page acts on each result.
        QCOMPARE(m_page.count(), 1);
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/home"));
        // Having picked nothing and having left by the back control look the same to the opener:
        // one finish without a valid value.
        if (expected.isEmpty()) {
            QVERIFY(!m_page.value().isValid());
            return;
        }
        QCOMPARE(m_page.deviceUids(), expected);
        // The marker is a made-up device with uid -1 that stands for the whole account. Its name
        // and iccid hold the caption, and it must not look like a selected or online device.
        if (expected == QList<qint64>{-1}) {
            const POC_DEVICE marker = m_page.value().value<QList<POC_DEVICE>>().constFirst();
            QCOMPARE(marker.name, QStringLiteral("Select All"));
            QCOMPARE(marker.iccid, QStringLiteral("Select All"));
            QVERIFY(!marker.selected && !marker.online);
        }
    }

    // A later page that fails shows "Failed" in place of every row; picks made there are gone.
    void failedNextPageLeavesNothingToPick()
    {
        DeviceListPage *page = openList({{"selMode", "true"}});
        QVERIFY(page);
        // A pick made before the failure, so that the empty result below can't be explained by
        // nothing having been chosen.
        tapDevice(page, 2);
        m_server.setFault(QStringLiteral("getUserDeviceList"),
                          {.body = QByteArray(R"({"ret":1,"msg":"busy"})")});
        tapRow(page, page->listModel()->rowCount() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Failed"), loadTimeout);
        // OK still closes the page after the failure, but without handing back the device that was
        // ticked before it.
        tapButton("ok");
        QTRY_COMPARE(m_page.count(), 1);
        QVERIFY(!m_page.value().isValid());
    }

    void searchFiltersTheWholeAccount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("onlineOnly");
        QTest::addColumn<QList<qint64>>("expected");

        // These devices are on the third page, at positions 42 to 44, so they can be found only
        // once the search has loaded the rest of the account.
        QTest::newRow("Latin, other case, rows of the last page")
            << "unit 1" << false << QList<qint64>{20043, 20044, 20045};
        QTest::newRow("Chinese") << QStringLiteral("巡逻车") << false << QList<qint64>{20002, 20007, 20008};
        // Full-width letters and digits must match their ordinary forms, as an input method for
        // Chinese may produce either.
        QTest::newRow("full-width letters")
            << QStringLiteral("ｇａｔｅ") << false << QList<qint64>{20013, 20014};
        QTest::newRow("full-width digits") << QStringLiteral("２００４９") << false << QList<qint64>{20049};
        QTest::newRow("IMEI prefix") << "864731040001" << false << QList<qint64>{20001, 20002, 20003};
        QTest::newRow("uid") << "20050" << false << QList<qint64>{20050};
        // The text is matched literally. Taken as a pattern, "(.*" would be invalid and a lone
        // backslash an unfinished escape; here both simply find nothing.
        QTest::newRow("regular expression characters") << "(.*" << false << QList<qint64>{};
        QTest::newRow("backslash") << "\\" << false << QList<qint64>{};
        QTest::newRow("emoji") << QStringLiteral("🚒") << false << QList<qint64>{};
        QTest::newRow("200 characters") << QString(200, QLatin1Char('u')) << false << QList<qint64>{};
        // The two filters combine, so a device has to pass both. Without a text, the online filter
        // alone decides.
        QTest::newRow("online only, with a text") << "unit" << true << QList<qint64>{20001, 20006, 20043};
        QTest::newRow("online only, no text")
            << "" << true << QList<qint64>{20001, 20003, 20006, 20008, 20011, 20013, 20016, 20018, 20021,
                                           20023, 20026, 20028, 20031, 20033, 20036, 20038, 20041, 20043};
    }

    void searchFiltersTheWholeAccount()
    {
        QFETCH(QString, text);
        QFETCH(bool, onlineOnly);
        QFETCH(QList<qint64>, expected);

        DeviceListPage *page = openList();
        QVERIFY(page);
        QCOMPARE(searchCounts(page), QString());
        // Ticked before the text is typed, so in the row without a text the check box by itself
        // has to bring in the rest of the account.
        if (onlineOnly)
            tap(page->findChild<MyCheckBox *>(QStringLiteral("onlineOnly")));
        search(page, text);

        QCOMPARE(shownUids(page), expected);
        // Filtering affects what is shown and not what is held: the model has the full account,
        // whatever the search found.
        QCOMPARE(page->listModel()->devices().size(), 50);
        QVERIFY(!page->listModel()->hasNextPageRow());
        // Example: "unit 1" finds three devices and the label reads "3 of 50". The row with an
        // empty text leaves the label unchecked.
        if (!text.isEmpty())
            QCOMPARE(searchCounts(page), QStringLiteral("%1 of 50").arg(expected.size()));
        // The rest of the account came as "Next Page" brings it: same method, verb and body.
        const QList<Sim::Request> sent = m_server.requests();
        QStringList pages;
        for (const Sim::Request &request : sent) {
            if (request.method != u"getUserDeviceList")
                continue;
            QCOMPARE(request.verb, QStringLiteral("POST"));
            QCOMPARE(request.body, QByteArray("[]"));
            pages.append(Sim::queryValue(request, QStringLiteral("pageIdx")));
        }
        // Pages in order, without gaps or repeats. Page 0 came with opening the list and the other
        // two with the search.
        QCOMPARE(pages, (QStringList{"0", "1", "2"}));
    }

    // Picks live in the records, so a filter that hides them keeps them. While a search narrows
    // the list, "Select All" ticks the rows it shows and hands back no marker; cleared, it means
    // every device again.
    void picksOutliveTheFilter_data()
    {
        QTest::addColumn<RouteRequest::Params>("params");
        QTest::addColumn<QStringList>("steps"); // "?text" searches, "#n" taps shown row n, "esc", "all"
        QTest::addColumn<QList<qint64>>("expected");

        const RouteRequest::Params many{{"selMode", "true"}};
        const RouteRequest::Params one{{"selMode", "true"}, {"selOne", "true"}};
        const RouteRequest::Params tickAll{{"selMode", "true"}, {"selAll2Back", "false"}};
        // "#0" picks 20001. Under "fork" the second row shown is 20009, and after Escape both
        // picks are handed back.
        QTest::newRow("multiple: a hidden pick stays")
            << many << QStringList{"#0", "?fork", "#1", "esc"} << QList<qint64>{20001, 20009};
        // The earlier pick is hidden by the search when the new one is made, and still has to give
        // way to it.
        QTest::newRow("single: a pick behind the filter is replaced")
            << one << QStringList{"#0", "?dock", "#1"} << QList<qint64>{20016};
        // "dock" shows 20015 and 20016. "Select All" adds these two to the hidden 20001 instead of
        // closing the page with the marker.
        QTest::newRow("Select All while searching ticks the rows shown, a hidden pick stays")
            << many << QStringList{"#0", "?dock", "all"} << QList<qint64>{20001, 20015, 20016};
        QTest::newRow("Select All while searching, ticking picker")
            << tickAll << QStringList{"?dock", "all"} << QList<qint64>{20015, 20016};
        QTest::newRow("Select All after the search is cleared hands back the marker")
            << many << QStringList{"?dock", "esc", "all"} << QList<qint64>{-1};
    }

    void picksOutliveTheFilter()
    {
        QFETCH(RouteRequest::Params, params);
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, expected);

        DeviceListPage *page = openList(params);
        QVERIFY(page);
        for (const QString &step : steps) {
            if (step.startsWith(u'?')) {
                search(page, step.mid(1));
            } else if (step.startsWith(u'#')) {
                // The step counts rows as shown, while tapDevice() wants a position in the whole
                // list. Under "dock", "#1" is uid 20016, which sits at position 15.
                const qint64 uid = shownUids(page).at(step.mid(1).toInt());
                tapDevice(page, *page->listModel()->positionOfUid(uid));
            } else if (step == u"esc") {
                Hands::key(Qt::Key_Escape);
                // Escape must have emptied the search and left the picker open with the whole
                // account visible.
                QCOMPARE(shownUids(page).size(), 50);
            } else {
                tapRow(page, 0);
            }
        }
        // In the marker case "Select All" has already closed the picker, and there is no OK left
        // to press. In the other cases the picker is still open.
        if (m_page.count() == 0)
            tapButton("ok");
        QCOMPARE(m_page.count(), 1);
        QCOMPARE(m_page.deviceUids(), expected);
    }

    // A group's "add member" picker: with a search typed, "Select All" says it takes the rows
    // shown, and only those join the group.
    void selectAllShownJoinsOnlyThoseToTheGroup()
    {
        // Asks the service afresh on each call, so the same lambda gives the size before and after
        // the change.
        const auto memberCount = [this] { return m_server.data().group(501)->members.size(); };
        const qsizetype before = memberCount();
        m_navigator->open(QStringLiteral("/member"), {{"gid", "501"}, {"gname", "Patrol"}});
        // The group's members come first; the picker is opened from the page once it shows them.
        auto *groupPage = qobject_cast<BasePageWidget *>(m_navigator->currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(groupPage->state()->loadState == DL::SUCCESS, loadTimeout);
        m_console.waitForToastsToGo();
        // The bottom bar's button: the side menu has an "adddevice" of its own.
        tap(m_console.find(QStringLiteral("memberBar"))->findChild<QWidget *>(QStringLiteral("adddevice")));
        DeviceListPage *picker = nullptr;
        // The assignment inside the check is repeated with each retry, so picker is set as soon as
        // the device list has become the current page.
        QTRY_VERIFY((picker = qobject_cast<DeviceListPage *>(m_navigator->currentPage())));
        QTRY_VERIFY_WITH_TIMEOUT(picker->state()->loadState == DL::SUCCESS, loadTimeout);
        const QModelIndex selectAll = picker->listView()->model()->index(0, 0);
        QCOMPARE(selectAll.data().toString(), QStringLiteral("Select All"));

        search(picker, QStringLiteral("crane"));
        QCOMPARE(shownUids(picker), (QList<qint64>{20021, 20022}));
        QCOMPARE(selectAll.data().toString(), QStringLiteral("Select All Shown"));
        Hands::clickRow(picker->listView(), selectAll);
        // With a search typed, "Select All" ticks and stays; without one it would have closed this
        // picker with the marker for every device.
        QCOMPARE(m_navigator->currentPage(), picker);
        tapButton("ok");

        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("modifyGroupMember")), 1, loadTimeout);
        const Sim::Request sent = m_server.lastRequest(QStringLiteral("modifyGroupMember"));
        // The uids go out joined by semicolons, and no other device may be among them.
        QCOMPARE(Sim::queryValue(sent, QStringLiteral("ids")), QStringLiteral("20021;20022"));
        QCOMPARE(Sim::queryValue(sent, QStringLiteral("type")), QStringLiteral("add"));
        // The service's own data confirms the request: two members more than before, so neither
        // device was in the group already.
        QTRY_COMPARE_WITH_TIMEOUT(memberCount(), before + 2, loadTimeout);
    }

    // The picker opened by a group's "add member": a double click on OK, or Enter pressed twice on
    // a row, adds once, and the second press does nothing on the group page beneath.
    void pickerFinishesOnce_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("double click on OK") << false;
        QTest::newRow("Enter twice on a row") << true;
    }

    void pickerFinishesOnce()
    {
        QFETCH(bool, keyboard);
        m_navigator->open(QStringLiteral("/member"), {{"gid", "501"}, {"gname", "Patrol"}});
        Page *group = m_navigator->currentPage();
        // Keeps the first request open while the second press arrives, which is when a second one
        // could slip through.
        m_server.setFault(QStringLiteral("modifyGroupMember"), {.delayMs = 300});
        // The group's members come first; the picker is opened from the page once it shows them.
        auto *groupPage = qobject_cast<BasePageWidget *>(m_navigator->currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(groupPage->state()->loadState == DL::SUCCESS, loadTimeout);
        m_console.waitForToastsToGo();
        // The bottom bar's button: the side menu has an "adddevice" of its own.
        tap(m_console.find(QStringLiteral("memberBar"))->findChild<QWidget *>(QStringLiteral("adddevice")));
        DeviceListPage *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<DeviceListPage *>(m_navigator->currentPage())));
        QTRY_VERIFY_WITH_TIMEOUT(picker->state()->loadState == DL::SUCCESS, loadTimeout);
        if (keyboard) {
            // The search leaves one device. The first Down moves from the field to the "Select
            // All" row and the second to the device, where Enter picks and finishes.
            search(picker, QStringLiteral("20010"));
            Hands::key(Qt::Key_Down);
            Hands::key(Qt::Key_Down);
            Hands::key(Qt::Key_Enter);
            Hands::key(Qt::Key_Enter);
        } else {
            tapDevice(picker, *picker->listModel()->positionOfUid(20010));
            Hands::doubleClick(picker->findChild<MyButton *>(QStringLiteral("ok")));
        }
        // Checked without waiting: the picker closes with the first press, so the second already
        // falls on the group page.
        QCOMPARE(m_navigator->currentPage(), group);
        // The toast comes with the answer. By then a second request would have been counted too.
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts().size(), 1, loadTimeout);
        QCOMPARE(m_server.requestCount(QStringLiteral("modifyGroupMember")), 1);
        QCOMPARE(
            Sim::queryValue(m_server.lastRequest(QStringLiteral("modifyGroupMember")), QStringLiteral("ids")),
            QStringLiteral("20010"));
        QCOMPARE(m_navigator->currentPage(), group);
        // The second press must not have opened a dialog on the group page either.
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());
    }

    // A page of the background loading that fails ends it there: what was found stays, "Failed"
    // shows in the progress line, and without a search the list pages by hand again.
    void backgroundLoadingStopsAtAFailedPage()
    {
        DeviceListPage *page = openList();
        QVERIFY(page);
        // The delay gives the test time to prepare the next answer: page 1 is still on its way
        // when the fault for page 2 is set further down.
        m_server.setFault(QStringLiteral("getUserDeviceList"), {.delayMs = 300, .times = 1});
        Hands::typeInto(searchField(page)->lineEdit(), QStringLiteral("crane"));
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("getUserDeviceList")), 2);
        QVERIFY(backgroundLoading(page));
        // Set once page 1 has been requested, so this refusal meets page 2.
        m_server.setFault(QStringLiteral("getUserDeviceList"),
                          {.body = QByteArray(R"({"ret":1,"msg":"busy"})"), .times = 1});
        const auto *status = page->findChild<QLabel *>(QStringLiteral("searchStatus"));
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisibleTo(page), loadTimeout);
        QCOMPARE(status->text(), QStringLiteral("Failed"));
        QVERIFY(!backgroundLoading(page));
        // Pages 0 and 1 and the refused page 2; the list doesn't try again by itself.
        QCOMPARE(m_server.requestCount(QStringLiteral("getUserDeviceList")), 3);
        QCOMPARE(shownUids(page), (QList<qint64>{20021, 20022}));
        // Forty devices were loaded before the failure, and the count is honest about that instead
        // of claiming all 50.
        QCOMPARE(searchCounts(page), QStringLiteral("2 of 40"));
        // The failure belongs to the background loading, so the page's own status stays empty and
        // the rows stay usable.
        QCOMPARE(statusText(), QString());

        // More typing does not hammer the service; a cleared search brings back "Next Page".
        Hands::type(QStringLiteral(" 5"));
        // The text is now "crane 5", and the filter narrows the devices already loaded.
        QCOMPARE(shownUids(page), QList<qint64>{20022});
        clearSearch(page);
        QVERIFY(!status->isVisibleTo(page));
        QVERIFY(page->listModel()->hasNextPageRow());
        tapRow(page, page->listModel()->rowCount() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(page->listModel()->devices().size(), 50, loadTimeout);
        QCOMPARE(m_server.lastRequest(QStringLiteral("getUserDeviceList")).query.constLast(),
                 qMakePair(QString("pageIdx"), QString("2")));
        // Four in total: the three from before and this tap. The typing in between has therefore
        // sent nothing, and the tap asked for page 2 again.
        QCOMPARE(m_server.requestCount(QStringLiteral("getUserDeviceList")), 4);
    }

    void keyboardManagesTheList()
    {
        DeviceListPage *page = openList();
        QVERIFY(page);
        // Keyboard focus needs an active window, so the focus checks below depend on this.
        ConsoleSteps::activateConsole(m_console);
        QLineEdit *field = searchField(page)->lineEdit();
        Hands::clickInto(field);
        // Down leads from the search field into the list, and Ctrl+F leads back from there.
        Hands::key(Qt::Key_Down);
        QVERIFY(page->listView()->hasFocus());
        Hands::key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Hands::focused(), field);
        Hands::type(QStringLiteral("gate"));
        QTRY_VERIFY_WITH_TIMEOUT(!backgroundLoading(page), loadTimeout);
        Hands::key(Qt::Key_Down);
        QVERIFY(page->listView()->hasFocus());
        // Up on the first row leaves the list for the field, so the arrow keys work in both
        // directions.
        Hands::key(Qt::Key_Up);
        QCOMPARE(Hands::focused(), field);
        // "gate" shows 20013 and 20014. The first Down enters the list on the first of them, the
        // second moves on, and Return opens 20014.
        Hands::key(Qt::Key_Down);
        Hands::key(Qt::Key_Down);
        Hands::key(Qt::Key_Return);
        auto *detail = qobject_cast<DeviceDetailPage *>(m_navigator->currentPage());
        QVERIFY(detail);
        // The parameter named iccid carries the IMEI, so the comparison is with the device's imei.
        QTRY_COMPARE(
            Sim::queryValue(m_server.lastRequest(QStringLiteral("getDevice")), QStringLiteral("iccid")),
            m_server.data().device(20014)->imei);
        ConsoleSteps::leaveByBack(m_console);
        // The same page object as before, with its search still typed, which is what the first
        // Escape below clears.
        QCOMPARE(m_navigator->currentPage(), page);

        // Escape clears the search, then leaves the page.
        Hands::key(Qt::Key_Escape);
        QCOMPARE(searchField(page)->text(), QString());
        QCOMPARE(shownUids(page).size(), 50);
        QCOMPARE(m_navigator->currentPage(), page);
        Hands::key(Qt::Key_Escape);
        QTRY_COMPARE(m_navigator->currentName(), QStringLiteral("/home"));
    }

    void keyboardPicks_data()
    {
        QTest::addColumn<RouteRequest::Params>("params");
        QTest::addColumn<QList<qint64>>("expected");

        QTest::newRow("multiple: Space ticks, Enter adds its row and finishes")
            << RouteRequest::Params{{"selMode", "true"}} << QList<qint64>{20001, 20006};
        QTest::newRow("single: Enter finishes with its row alone")
            << RouteRequest::Params{{"selMode", "true"}, {"selOne", "true"}} << QList<qint64>{20006};
    }

    void keyboardPicks()
    {
        QFETCH(RouteRequest::Params, params);
        QFETCH(QList<qint64>, expected);

        DeviceListPage *page = openList(params);
        QVERIFY(page);
        // A picker for several devices has the "Select All" row on top, and it takes one more Down
        // to reach the first device.
        const bool selectAllRow = !params.contains({"selOne", "true"});
        search(page, QStringLiteral("unit"));
        Hands::key(Qt::Key_Down);
        if (selectAllRow)
            Hands::key(Qt::Key_Down);
        Hands::key(Qt::Key_Space); // Unit 7
        // Two steps down pass one other match and stop at the third device shown, 20006.
        Hands::key(Qt::Key_Down);
        Hands::key(Qt::Key_Down);
        QCOMPARE(m_page.count(), 0);
        // In the picker for several devices Enter adds its row to the one ticked with Space. With
        // a single pick it replaces that tick.
        Hands::key(Qt::Key_Enter); // Unit 9
        QCOMPARE(m_page.count(), 1);
        QCOMPARE(m_page.deviceUids(), expected);
    }

    void escapeLeavesThePickerWithNothing()
    {
        DeviceListPage *page = openList({{"selMode", "true"}});
        QVERIFY(page);
        tapDevice(page, 0);
        search(page, QStringLiteral("dock"));
        // The first Escape belongs to the search and leaves the picker open. The second closes it,
        // and the device ticked before is not handed back.
        Hands::key(Qt::Key_Escape);
        QCOMPARE(m_page.count(), 0);
        Hands::key(Qt::Key_Escape);
        QTRY_COMPARE(m_page.count(), 1);
        QVERIFY(!m_page.value().isValid());
    }

    void broadcastToggleReachesTheService()
    {
        DeviceListPage *page = openList();
        DeviceListModel *model = page->listModel();
        tapButton("editPrivil");
        QVERIFY(model->look().broadcastEdit);
        // The same button leaves the edit mode again, so its caption changes to "OK".
        QCOMPARE(current()->findChild<MyButton *>(QStringLiteral("editPrivil"))->title(),
                 QStringLiteral("OK"));

        // In edit mode a row opens nothing; its check box changes the permission at once.
        tapDevice(page, 1);
        QCOMPARE(m_navigator->currentPage(), page);
        tapBroadcast(page, 1);
        // Compared without waiting: the model changes with the click, while the service hears of
        // it a little later.
        QCOMPARE(model->device(1).func_broadcast, 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.data().device(20002)->funcBroadcast, 1, loadTimeout);
        // The full query in its exact order, so an added or renamed parameter fails the test as
        // well.
        const QList<QPair<QString, QString>> sent{
            {"method", "setBroadcastPrivil"}, {"uid", "20002"}, {"switch", "1"}};
        QCOMPARE(m_server.lastRequest(QStringLiteral("setBroadcastPrivil")).query, sent);
    }

    // A refusal puts the value from before the change back, unless a later change came since.
    void broadcastRefusalRollsBack()
    {
        DeviceListPage *page = openList();
        DeviceListModel *model = page->listModel();
        tapButton("editPrivil");
        QCOMPARE(model->device(0).func_broadcast, 1);

        // Makes the service refuse the change. The check box first shows the new value 0 and goes
        // back to 1 when the refusal arrives.
        m_server.data().device(20001)->disabled = 1;
        tapBroadcast(page, 0);
        QCOMPARE(model->device(0).func_broadcast, 0);
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{"Device is disabled"}, loadTimeout);
        QCOMPARE(model->device(0).func_broadcast, 1);
        QCOMPARE(m_server.data().device(20001)->funcBroadcast, 1);

        // Refused late: two later changes already stand, and the last of them is kept.
        m_server.data().device(20001)->disabled = 0;
        m_console.waitForToastsToGo();
        m_server.setFault(
            QStringLiteral("setBroadcastPrivil"),
            {.body = QByteArray(R"({"ret":5,"msg":"Busy, try later"})"), .delayMs = 1000, .times = 1});
        tapBroadcast(page, 0);
        // The fault answers a single request, so it has to be taken by the first change before the
        // two others are made. The count is 2 because the refusal above was the first.
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("setBroadcastPrivil")), 2);
        // The value runs from 1 to 0, back to 1 and again to 0. The late refusal belongs to the
        // first step; putting its old value 1 back would undo the operator's last choice.
        tapBroadcast(page, 0);
        tapBroadcast(page, 0);
        QCOMPARE(model->device(0).func_broadcast, 0);
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{"Busy, try later"}, loadTimeout);
        QCOMPARE(model->device(0).func_broadcast, 0);
        // The later changes reach the service too, so both sides end at 0.
        QTRY_COMPARE(m_server.data().device(20001)->funcBroadcast, 0);
    }

    void detailRows_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<bool>("simCards");
        QTest::addColumn<int>("poc"); // day offsets from today; noDate for none
        QTest::addColumn<int>("gps");
        QTest::addColumn<int>("rec");
        QTest::addColumn<QList<bool>>("ended"); // red: poc, GPS, record

        // Today as the last day still counts as running, so it is not red. A missing date does
        // count as ended.
        QTest::newRow("no SIM cards, ended yesterday, ends today, no date")
            << 20003 << false << -1 << 0 << noDate << QList<bool>{true, false, true};
        QTest::newRow("both SIM cards, tomorrow, a year, long ago")
            << 20004 << true << 1 << 365 << -400 << QList<bool>{false, false, true};
    }

    void detailRows()
    {
        QFETCH(int, uid);
        QFETCH(bool, simCards);
        QFETCH(int, poc);
        QFETCH(int, gps);
        QFETCH(int, rec);
        QFETCH(QList<bool>, ended);

        // Changed in the service's data before any page is open, so the pages load these values.
        Sim::Device *device = m_server.data().device(uid);
        // A missing SIM card comes in two forms, no value and an empty text. The row without cards
        // uses one of each, and neither may produce a line.
        device->iccid1 = simCards ? std::optional<QString>("8986001111111111111") : std::nullopt;
        device->iccid2 =
            simCards ? std::optional<QString>("8986002222222222222") : std::optional<QString>("");
        device->regTime = localDay(0);
        device->expiredTime = localDay(poc);
        device->gpsExpiredTime = localDay(gps);
        device->recExpiredTime = localDay(rec);

        DeviceListPage *list = openList();
        // The seed numbers its devices from 20001 in list order, so uid 20003 is at position 2.
        DeviceDetailPage *page = openDetail(list, uid - 20001);
        QVERIFY(page);
        QCOMPARE(m_server.lastRequest(QStringLiteral("getDevice")).query.constLast(),
                 qMakePair(QString("iccid"), device->imei));
        const QList<TEMP_LIST_ELEMENT> rows = rowsOf(page);
        QStringList labels;
        for (const TEMP_LIST_ELEMENT &row : rows)
            labels.append(row.label);
        QStringList expectedLabels{"IMEI: " + device->imei, "Name: " + device->name};
        if (simCards)
            expectedLabels << "ICCID-1: 8986001111111111111"
                           << "ICCID-2: 8986002222222222222";
        expectedLabels << "Status"
                       << "Online state"
                       << "Registration Date"
                       << "Poc"
                       << "GPS"
                       << "Record";
        QCOMPARE(labels, expectedLabels);
        // The rows drawn must equal the rows held: with eight of them row7 exists and row8 does
        // not.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("row%1").arg(rows.size() - 1)));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("row%1").arg(rows.size())));

        const QString today = Common::getNow();
        // Counted from the end, because the SIM card lines shift the later rows. With 8 rows the
        // status is at index 2, with 10 at index 4.
        QCOMPARE(rows.at(rows.size() - 6).value, std::optional<QString>("Normal"));
        QCOMPARE(rows.at(rows.size() - 4).value, std::optional<QString>(today));
        const int offsets[] = {poc, gps, rec};
        // The last three rows are Poc, GPS and Record, in the same order as the offsets and the
        // expected colours.
        for (int i = 0; i < 3; ++i) {
            const TEMP_LIST_ELEMENT &row = rows.at(rows.size() - 3 + i);
            // Without a date the text ends after "Expiration Date: ".
            const QString date = offsets[i] == noDate
                                     ? QString()
                                     : QDate::currentDate().addDays(offsets[i]).toString(Qt::ISODate);
            QCOMPARE(row.value, std::optional<QString>("Expiration Date: " + date));
            QCOMPARE(row.valueColor, std::optional<QColor>(ended.at(i) ? Palette::red : Palette::grey));
        }

        // The identifier rows copy.
        tap(detailRow(0));
        // The bare IMEI goes to the clipboard, without the label shown in the row.
        QCOMPARE(QGuiApplication::clipboard()->text(), device->imei);
        QCOMPARE(visibleToasts(), QStringList{"Clipboard copied"});
        for (const char *button : {"joinGroup", "delete", "restart", "powerOff"})
            QVERIFY2(page->findChild<MyButton *>(QLatin1String(button)), button);
        QCOMPARE(page->findChild<MyButton *>(QStringLiteral("delete"))->title(),
                 QStringLiteral("Delete device"));
    }

    void renamesReachTheList()
    {
        DeviceListPage *list = openList();
        // Remembered to show later that the renamed device reached the list without the list being
        // loaded again.
        const int listRequests = m_server.requestCount(QStringLiteral("getUserDeviceList"));
        DeviceDetailPage *page = openDetail(list, 1);
        QVERIFY(page);

        // Dismissed or emptied, the dialog sends nothing.
        tap(detailRow(1));
        // A name of blanks counts as empty. The request count of 2 further down confirms that
        // nothing was sent for it.
        answerInputDialog(QStringLiteral("   "));
        tap(detailRow(1));
        answerInputDialog(QStringLiteral("东门 2"));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(page).at(1).label, QStringLiteral("Name: 东门 2"), loadTimeout);
        QCOMPARE(visibleToasts(), QStringList{"Device name changed"});
        m_console.waitForToastsToGo();
        tap(detailRow(1));
        answerInputDialog(QStringLiteral("Gate East"));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(page).at(1).label, QStringLiteral("Name: Gate East"), loadTimeout);
        QCOMPARE(m_server.requestCount(QStringLiteral("modifyDeviceName")), 2);

        m_console.waitForToastsToGo();
        ConsoleSteps::leaveByBack(m_console);
        QCOMPARE(m_navigator->currentPage(), list);
        QCOMPARE(list->listModel()->device(1).name, QStringLiteral("Gate East"));
        QCOMPARE(list->listModel()->devices().size(), 20);
        // Lets a complete exchange with the service pass first, so that a reload set off by the
        // return would already be in the count.
        LocalService::roundTrip(m_server);
        QCOMPARE(m_server.requestCount(QStringLiteral("getUserDeviceList")), listRequests);
        // The search has to find the device by its new name, so the filter works on the changed
        // record too.
        search(list, QStringLiteral("east"));
        QCOMPARE(shownUids(list), QList<qint64>{20002});
        clearSearch(list);

        // A refused name stays off the list; back hands nothing.
        page = openDetail(list, 0);
        m_server.setFault(QStringLiteral("modifyDeviceName"),
                          {.body = QByteArray(R"({"ret":6,"msg":"Name in use"})")});
        tap(detailRow(1));
        answerInputDialog(QStringLiteral("Unit 8"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{"Name in use"}, loadTimeout);
        // After the refusal the detail page keeps the old name, and so does the list it returns
        // to.
        QCOMPARE(rowsOf(page).at(1).label, QStringLiteral("Name: Unit 7"));
        m_console.waitForToastsToGo();
        ConsoleSteps::leaveByBack(m_console);
        QCOMPARE(list->listModel()->device(0).name, QStringLiteral("Unit 7"));
    }

    void renameFieldIsNamed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");

        QTest::newRow("English") << "en"
                                 << "US"
                                 << "Device name"
                                 << "Pls input the device name";
        QTest::newRow("Chinese") << "zh"
                                 << "CN" << QStringLiteral("设备名称") << QStringLiteral("请输入设备名称");
    }

    // The current name fills the field and hides its hint, so assistive technology hears the
    // field's name from elsewhere; both are in the interface language.
    void renameFieldIsNamed()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(QString, name);
        QFETCH(QString, hint);

        // Set before the pages are opened, so their texts are made in this language.
        Messages::setCurrentLocale(Messages::InterfaceLocale{language, country});
        // Restores English however the test ends. A failed check returns early, and the tests that
        // follow compare English texts.
        const auto english = qScopeGuard([] {
            Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        });
        DeviceDetailPage *page = openDetail(openList(), 1);
        QVERIFY(page);
        tap(detailRow(1));
        QTRY_VERIFY(dialog("inputDialog"));
        auto *field = dialog("inputDialog")->findChild<QLineEdit *>();
        QCOMPARE(field->text(), m_server.data().device(20002)->name);
        QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), name);
        // Emptying the field brings out the hint, and the accessible name must stay the same as
        // before and not switch to the hint.
        Hands::retypeInto(field, QString());
        QCOMPARE(field->placeholderText(), hint);
        QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), name);
    }

    void deleteRemovesTheRow()
    {
        DeviceListPage *list = openList();
        DeviceDetailPage *page = openDetail(list, 2);
        QVERIFY(page);
        tapButton("delete");
        QVERIFY(dialog("confirmDialog"));
        QCOMPARE(dialog("confirmDialog")->findChild<QLabel *>(QStringLiteral("ext"))->text(),
                 QStringLiteral("all information of the device will be clear."));
        tap(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        QTRY_COMPARE_WITH_TIMEOUT(m_navigator->currentPage(), list, loadTimeout);
        // One fewer than the 20 loaded, and the next device, 20004, has moved up to position 2.
        // The list drops the row itself.
        QCOMPARE(list->listModel()->devices().size(), 19);
        QCOMPARE(list->listModel()->device(2).uid, 20004);
        QVERIFY(!m_server.data().device(20003));
        QCOMPARE(visibleToasts(), QStringList{"Device deleted"});
    }

    // Return answers a dialog with its default button: for a restart that is Confirm, for a delete
    // that cannot be undone Cancel, so a stray Return deletes nothing.
    void returnInTheDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("sent");
        QTest::newRow("restart: confirms") << "restart"
                                           << "sendDeviceCmd" << 1;
        QTest::newRow("delete: cancels") << "delete"
                                         << "delDevice" << 0;
    }

    void returnInTheDialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        QFETCH(int, sent);
        DeviceDetailPage *page = openDetail(openList(), 0);
        QVERIFY(page);
        const int before = m_server.requestCount(method);
        // Unlike a click on an answer, what follows depends on which button the dialog treats as
        // its default.
        tapButton(button.toLatin1().constData());
        QVERIFY(dialog("confirmDialog"));
        Hands::key(Qt::Key_Return);
        QVERIFY(!dialog("confirmDialog"));
        // For the delete this holds at once, because nothing is expected. The restart confirmed
        // below is what turns it into proof.
        QTRY_COMPARE(m_server.requestCount(method), before + sent);
        // The command's answer comes as a toast; a user waits for it to go.
        if (sent)
            QTRY_VERIFY(!visibleToasts().isEmpty());
        m_console.waitForToastsToGo();
        // A restart confirmed afterwards reaches the service behind anything the Return sent.
        const int restarts = m_server.requestCount(QStringLiteral("sendDeviceCmd"));
        tapButton("restart");
        QVERIFY(dialog("confirmDialog"));
        tap(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("sendDeviceCmd")), restarts + 1);
        // For restart that is before + 1 + 1, the second one being the restart just confirmed. For
        // delete it is before + 0 + 0.
        QCOMPARE(m_server.requestCount(method), before + sent + (method == u"sendDeviceCmd" ? 1 : 0));
        QCOMPARE(m_navigator->currentPage(), page);
    }

    void remoteCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer"); // dialog button
        QTest::addColumn<bool>("serviceDown");
        QTest::addColumn<QString>("toast"); // empty: nothing sent

        QTest::newRow("restart confirmed") << "restart"
                                           << "confirm" << false << "Command RESET sent";
        QTest::newRow("power off confirmed") << "powerOff"
                                             << "confirm" << false << "Command SHUTDOWN sent";
        QTest::newRow("cancelled") << "restart"
                                   << "cancel" << false << "";
        QTest::newRow("service down") << "powerOff"
                                      << "confirm" << true << Messages::tr(QStringLiteral("unknown_err"));
    }

    void remoteCommands()
    {
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(bool, serviceDown);
        QFETCH(QString, toast);

        DeviceListPage *list = openList();
        DeviceDetailPage *page = openDetail(list, 0);
        QVERIFY(page);
        tapButton(button.toLatin1().constData());
        // The word sent to the device appears in both the question and the toast, so it is derived
        // once from the button.
        const QString word = button == u"restart" ? "RESET" : "SHUTDOWN";
        QCOMPARE(dialog("confirmDialog")->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 "Are you sure to send " + word + " command to this device?");
        // The service drops the connection without an answer, so the page has no message from it
        // to show and falls back on its general error text.
        if (serviceDown)
            m_server.setFault(QStringLiteral("sendDeviceCmd"), {.drop = true});
        tap(dialog("confirmDialog")->findChild<MyButton *>(answer));
        // An empty toast marks the cancelled case. Sending nothing can't be waited for, so a
        // second, confirmed command follows, and a total of one shows that the first was not sent.
        if (toast.isEmpty()) {
            // The command confirmed next is the first one the service hears.
            QVERIFY(!dialog("confirmDialog"));
            tapButton(button.toLatin1().constData());
            tap(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
            QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{"Command " + word + " sent"}, loadTimeout);
            QCOMPARE(m_server.requestCount(QStringLiteral("sendDeviceCmd")), 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{toast}, loadTimeout);
        }
        QCOMPARE(m_navigator->currentPage(), page);
        // A failed or finished command leaves the page as it was: the two identifier rows and the
        // six others of a device without SIM cards.
        QCOMPARE(rowsOf(page).size(), 8);
    }

    // Shared by three tests through their own _data slots. The control names are those
    // detailControl() understands.
    void doublePresses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("toast");

        QTest::newRow("restart") << "restart"
                                 << "confirmDialog"
                                 << "sendDeviceCmd"
                                 << "Command RESET sent";
        QTest::newRow("power off") << "powerOff"
                                   << "confirmDialog"
                                   << "sendDeviceCmd"
                                   << "Command SHUTDOWN sent";
        QTest::newRow("delete") << "delete"
                                << "confirmDialog"
                                << "delDevice"
                                << "Device deleted";
        QTest::newRow("rename") << "rename"
                                << "inputDialog"
                                << "modifyDeviceName"
                                << "Device name changed";
    }

    // A double click on a control that asks first shows one dialog, and it stays for the answer.
    void doubleClickAsksOnce_data() { doublePresses_data(); }
    void doubleClickAsksOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, dialogName);

        DeviceDetailPage *page = openDetail(openList(), 2);
        QVERIFY(page);
        // The second press of the double click lands where the new dialog lies, and must neither
        // dismiss it nor open another.
        Hands::doubleClick(detailControl(control));
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList{dialogName});
    }

    // A double click on the dialog's answer sends one request; its second click lands on nothing
    // that acts.
    void doubleClickedAnswerSendsOnce_data() { doublePresses_data(); }
    void doubleClickedAnswerSendsOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, dialogName);
        QFETCH(QString, method);
        QFETCH(QString, toast);

        DeviceListPage *list = openList();
        DeviceDetailPage *page = openDetail(list, 2);
        QVERIFY(page);
        // The answer is held back, so the request is still running when the second click arrives.
        m_server.setFault(method, {.delayMs = 300});
        tap(detailControl(control));
        ModalOverlay *asked = dialog(dialogName.toLatin1().constData());
        QVERIFY(asked);
        // The rename dialog needs a new name and is answered with "ok"; the others have a
        // "confirm" button.
        if (control == u"rename") {
            Hands::retypeInto(asked->findChild<QLineEdit *>(), QStringLiteral("Gate West"));
            Hands::doubleClick(asked->findChild<MyButton *>(QStringLiteral("ok")));
        } else {
            Hands::doubleClick(asked->findChild<MyButton *>(QStringLiteral("confirm")));
        }
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{toast}, loadTimeout);
        QCOMPARE(m_server.requestCount(method), 1);
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());
        // Deleting closes the detail page and returns to the list, the other actions stay. The
        // cast gives both branches of the conditional one type.
        QCOMPARE(m_navigator->currentPage(), control == u"delete" ? static_cast<Page *>(list) : page);
    }

    // A click meant for a button that a toast or a dialog covers goes nowhere near it.
    void coveredButtonsTakeNoClicks()
    {
        DeviceDetailPage *page = openDetail(openList(), 0);
        QVERIFY(page);
        // Copying the IMEI is a quick way to get a toast without a request to the service.
        tap(detailRow(0));
        QCOMPARE(visibleToasts(), QStringList{"Clipboard copied"});
        clickOverlayAt(detailControl(QStringLiteral("delete")));
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());

        m_console.waitForToastsToGo();
        // Opens the restart question, whose barrier covers the rest of the window. The click at
        // the place of "delete" lands on the barrier and closes the question, and no delete
        // question appears.
        tap(detailControl(QStringLiteral("restart")));
        clickOverlayAt(detailControl(QStringLiteral("delete")));
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());

        // The next press is the first to ask; nothing went to the service before it.
        tap(detailControl(QStringLiteral("powerOff")));
        tap(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{"Command SHUTDOWN sent"}, loadTimeout);
        // Exactly the power-off confirmed last. Neither the dismissed restart nor the two covered
        // clicks have reached the service.
        QCOMPARE(m_server.requestCount(QStringLiteral("sendDeviceCmd")), 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("delDevice")), 0);
        QCOMPARE(m_navigator->currentPage(), page);
    }

    void returnWhileARequestRunsSendsNoSecond_data() { doublePresses_data(); }

    // With the keyboard on a control, Return while its request is on its way sends nothing more.
    void returnWhileARequestRunsSendsNoSecond()
    {
        QFETCH(QString, control);
        QFETCH(QString, dialogName);
        QFETCH(QString, method);
        QFETCH(QString, toast);

        DeviceListPage *list = openList();
        DeviceDetailPage *page = openDetail(list, 2);
        QVERIFY(page);
        m_server.setFault(method, {.delayMs = 400});
        // Reaches the control by keyboard, so the focus is on it when the dialog closes and Return
        // could trigger it again.
        Keyboard::tabTo(detailControl(control));
        Hands::key(Qt::Key_Return);
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList{dialogName});
        if (control == u"rename") {
            // The name field has the focus as soon as the dialog opens, so typing can start
            // without a click.
            QCOMPARE(Hands::focused(), dialog("inputDialog")->findChild<QLineEdit *>());
            Hands::key(QKeySequence::SelectAll);
            Hands::type(QStringLiteral("Gate West"));
        } else {
            Keyboard::tabTo(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        }
        Hands::key(Qt::Key_Return);
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());
        // Waits until the request has reached the service, where the delay holds its answer. The
        // next two presses then fall into the time it is running.
        QTRY_COMPARE(m_server.requestCount(method), 1);
        Hands::key(Qt::Key_Return);
        Hands::key(Qt::Key_Return);
        QCOMPARE(ConsoleSteps::openDialogs(m_console), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(visibleToasts(), QStringList{toast}, loadTimeout);
        QCOMPARE(m_server.requestCount(method), 1);
        QCOMPARE(m_navigator->currentPage(), control == u"delete" ? static_cast<Page *>(list) : page);
    }

    void malformedDevicesFailThePage_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("answer");

        // The first record is valid. One bad record is enough to fail the whole page, and no part
        // of the list is shown.
        QTest::newRow("list: a real uid")
            << "getUserDeviceList"
            << QByteArray(R"({"ret":0,"page":1,"pageIdx":0,"result":[{"uid":20001},{"uid":1.5}]})");
        QTest::newRow("list: not a list")
            << "getUserDeviceList" << QByteArray(R"({"ret":0,"page":1,"result":{"uid":1}})");
        QTest::newRow("list: refused") << "getUserDeviceList" << QByteArray(R"({"ret":1,"msg":"no"})");
        QTest::newRow("detail: a list as online")
            << "getDevice" << QByteArray(R"({"ret":0,"device":{"uid":20001,"online":[1]}})");
        QTest::newRow("detail: a number as name")
            << "getDevice" << QByteArray(R"({"ret":0,"device":{"name":7}})");
        // An answer that reports success but lacks the device counts as failed too.
        QTest::newRow("detail: no device") << "getDevice" << QByteArray(R"({"ret":0})");
    }

    void malformedDevicesFailThePage()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, answer);

        const bool detail = method == u"getDevice";
        // A fault on the list must be in place before it is opened. One on the detail page is set
        // afterwards, when a good list is there to tap.
        if (!detail)
            m_server.setFault(method, {.body = answer});
        DeviceListPage *list = openList();
        if (detail) {
            m_server.setFault(method, {.body = answer});
            tapDevice(list, 0);
            QVERIFY(qobject_cast<DeviceDetailPage *>(m_navigator->currentPage()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Failed"), loadTimeout);
        // Both an absent and a hidden delete button are accepted: the point is that a page without
        // a device offers no way to delete one.
        QVERIFY(!current()->findChild<MyButton *>(QStringLiteral("delete")) ||
                !current()->findChild<MyButton *>(QStringLiteral("delete"))->isVisible());
    }
};

// Generates the program's entry point for these tests; the moc include after it is needed because
// the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestDevicePages)
#include "tst_devicepages.moc"
