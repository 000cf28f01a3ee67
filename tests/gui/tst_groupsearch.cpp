/*
 * Drives the group list and the member list with simulated typing, keys and taps, and checks which
 * rows the search leaves on show and what the pages hand back. A test puts canned rows on the
 * simulated server, opens a page over the home page, waits for its first row and then acts through
 * Hands and ConsoleFixture. Outcomes are read from the view's model, from grabbed pixels, from the
 * recorded page result or from the last request the server received. A canned answer has to be set
 * before the page that asks for it opens.
 */
#include "basepage.h"
#include "consolefixture.h"
#include "fixtures.h"
#include "hands.h"
#include "page/grouplist.h"
#include "pageresult.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/searchfield.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Milliseconds allowed for the first canned row to appear after a page opens; the other waits use
// Qt Test's default timeout.
constexpr int loadTimeout = 3000;

// A full-width title, a Chinese one and an id that holds another's digits.
const QList<Json> groups{group(11, "Dock"), group(12, "Yard"), group(13, "Night shift 夜班"),
                         group(214, "ＤＯＣＫ North")};

// The IMEI is stored under the key "iccid". Rows of the default owner 1001 can be found by IMEI; a
// row given another owner, such as 2002, is found by name or uid but not by IMEI.
Json member(qint64 uid, const std::string &name, const std::string &imei, qint64 owner = 1001)
{
    return device().uid(uid).named(name).set("iccid", imei).set("user_id", owner);
}

// The IMEIs all start with 86, so a query must go further to tell them apart: 8699 fits Forklift
// alone, and 861234 fits only the row owned by 2002. That row's uid 30003 does find it, so the row
// itself takes part in the search.
const QList<Json> members{member(20001, "Gate 北门", "860000000000111"),
                          member(20002, "Forklift", "869999000000222"),
                          member(30003, "Partner radio", "861234000000333", 2002)};

} // namespace

// One console and one session serve the whole class, so each test reopens its page instead of
// relying on the text and ticks the previous one left behind.
class TestGroupSearch : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    // Pages are opened through this member so that what they return is recorded: count() is still
    // 0 while a picker stays open, and becomes 1 when it has answered or been left.
    PageResult m_page;

    Sim::Server &server() { return m_console.server; }

    void openOver(const QString &route, const RouteRequest::Params &params)
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_page.open(m_console.navigator, route, params);
    }

    // The canned answer goes in first because the page asks for its groups when it opens. Row 11
    // being there means the list has loaded, so a test can type at once.
    void openGroups(const RouteRequest::Params &params)
    {
        server().setFault(QStringLiteral("getUserGroupList"), {.body = listAnswer(groups)});
        openOver(QStringLiteral("/grouplist"), params);
        QTRY_VERIFY_WITH_TIMEOUT(m_console.groupRow(11).isValid(), loadTimeout);
    }

    // The answer is set for the call as a whole, so the gid and gname passed here do not decide
    // which members appear.
    void openMembers()
    {
        server().setFault(QStringLiteral("getPocDeviceListInGroup"), {.body = listAnswer(members)});
        openOver(QStringLiteral("/member"), {{QStringLiteral("gid"), QStringLiteral("7")},
                                             {QStringLiteral("gname"), QStringLiteral("Night Shift")}});
        QTRY_VERIFY_WITH_TIMEOUT(m_console.memberRow(20001).isValid(), loadTimeout);
    }

    SearchField *search() const { return m_console.find<SearchField>(QString()); }
    QLineEdit *searchEdit() const { return m_console.find<QLineEdit>(QStringLiteral("search")); }

    void typeSearch(const QString &text) { Hands::retypeInto(searchEdit(), text); }

    // The group ids on show, top to bottom.
    QStringList shownGroups() const
    {
        // The view's own model is read, so rows the filter took out are missing here and the order
        // is the displayed one.
        QStringList shown;
        const QAbstractItemModel *rows = m_console.groupList()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            shown.append(rows->index(row, 0).data(GroupListModel::IdRole).toString());
        return shown;
    }

    // The keyboard's frame drawn around a group's row, and no other.
    bool framed(qint64 gid) const
    {
        QListView *view = m_console.groupList();
        // visualRect() gives viewport coordinates, so the grab is cut to the viewport to give the
        // image the same origin. Logical positions match image pixels only at a device pixel ratio
        // of 1.
        const QImage shot = view->grab(QRect(view->viewport()->pos(), view->viewport()->size())).toImage();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            const QRect rect = view->visualRect(index);
            // One pixel inside the left edge, at mid-height, lies on the frame's vertical side and
            // clear of its corners.
            const bool blue = shot.pixelColor(rect.left() + 1, rect.center().y()) == Palette::blue;
            // Fails both ways: when the wanted row has no frame and when another row has one.
            if (blue != (index == m_console.groupRow(gid)))
                return false;
        }
        return true;
    }

    // A row that is not on show gives an invalid index, whose data converts to false, so this can
    // tell a tick only while the filter lets the row through.
    bool ticked(qint64 gid) const
    {
        return m_console.groupRow(gid).data(GroupListModel::SelectedRole).toBool();
    }

    // The member uids on show, top to bottom.
    QStringList shownMembers() const
    {
        QStringList shown;
        const QAbstractItemModel *rows = m_console.memberList()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            shown.append(rows->index(row, 0).data(GroupMemberModel::UidRole).toString());
        return shown;
    }

    // A hidden label reads as an empty string, so "no count shown" can be compared like any other
    // text.
    QString counts() const
    {
        auto *label = m_console.find<QLabel>(QStringLiteral("searchCounts"));
        return label && label->isVisibleTo(search()) ? label->text() : QString();
    }

    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Hands::key(key, modifiers);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    // Runs after every test and every data row, failed ones included. A canned answer left in
    // place would go on answering later tests.
    void cleanup()
    {
        server().clearFaults();
        Toast::hide();
    }

    void groupsFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("counts");

        QTest::newRow("nothing typed shows all, no count")
            << "" << QStringList{"11", "12", "13", "214"} << "";
        QTest::newRow("case and width ignored") << "dock" << QStringList{"11", "214"} << "2 of 4";
        QTest::newRow("Chinese") << "夜班" << QStringList{"13"} << "1 of 4";
        QTest::newRow("full-width digits find an id") << "２１" << QStringList{"214"} << "1 of 4";
        // All four ids contain a 1, so the filter hides nothing here, yet the count still shows;
        // only an empty query drops it.
        QTest::newRow("id digits anywhere") << "1" << QStringList{"11", "12", "13", "214"} << "4 of 4";
        QTest::newRow("regular-expression characters are literal") << "(.*" << QStringList{} << "0 of 4";
        QTest::newRow("spaces around are dropped") << "  yard " << QStringList{"12"} << "1 of 4";
    }

    void groupsFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QFETCH(QString, counts);
        openGroups({});
        typeSearch(query);
        // Compared without waiting: the filter has to take effect while the text is being typed,
        // not after a delay.
        QCOMPARE(shownGroups(), shown);
        // The fetched variable hides the method of the same name, hence this->.
        QCOMPARE(this->counts(), counts);
    }

    // Name, own IMEI and uid find a member; another account's IMEI is not on screen and finds nothing.
    void membersFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("name, Chinese") << "北门" << QStringList{"20001"};
        QTest::newRow("name, any case") << "FORK" << QStringList{"20002"};
        QTest::newRow("IMEI prefix") << "8699" << QStringList{"20002"};
        QTest::newRow("uid") << "30003" << QStringList{"30003"};
        QTest::newRow("another account's IMEI") << "861234" << QStringList{};
    }

    void membersFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        openMembers();
        typeSearch(query);
        QCOMPARE(shownMembers(), shown);
    }

    // Ticks survive the filter changing under them; OK and "Select All" mean what they always did.
    void picksKeptWhileFiltered()
    {
        const RouteRequest::Params multi{{QStringLiteral("selMode"), QStringLiteral("true")}};
        openGroups(multi);
        m_console.tapGroup(11);
        typeSearch(QStringLiteral("yard"));
        QCOMPARE(shownGroups(), QStringList{"12"});
        m_console.tapGroup(12);
        typeSearch(QStringLiteral("night"));
        QCOMPARE(shownGroups(), QStringList{"13"});
        // Both ticked groups, 11 and 12, are filtered out at this moment, since only 13 is on
        // show; OK must still return them.
        ConsoleFixture::tap(m_console.find(QStringLiteral("ok")));
        QTRY_COMPARE(m_page.count(), 1);
        QCOMPARE(m_page.groupIds(), (QList<qint64>{11, 12}));

        openGroups(multi);
        typeSearch(QStringLiteral("dock"));
        // This button answers without OK. With only 11 and 214 on show the result is still the
        // single id -1, not those two ids.
        ConsoleFixture::tap(m_console.find(QStringLiteral("selall")));
        QTRY_COMPARE(m_page.count(), 1);
        QCOMPARE(m_page.groupIds(), QList<qint64>{-1});
    }

    // Ctrl+F, arrows and Enter open a group without the mouse; the current row is framed.
    void keyboardOpensGroup()
    {
        openGroups({});
        server().setFault(QStringLiteral("getPocDeviceListInGroup"), {.body = listAnswer(members)});
        key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), searchEdit());
        Hands::type(QStringLiteral("d"));
        // "d" fits Dock, Yard and the full-width DOCK, but nothing in group 13.
        QCOMPARE(shownGroups(), (QStringList{"11", "12", "214"}));
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), m_console.groupList());
        QVERIFY(framed(11));
        // From 11 the first press reaches 12 and the second 214; the third has nowhere further to
        // go. One step up is then 12, the gid the member page must receive.
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down); // stays on the last row shown
        QVERIFY(framed(214));
        key(Qt::Key_Up);
        key(Qt::Key_Return);
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/member"));
        QCOMPARE(m_console.navigator->currentPage()->request().text(QStringLiteral("gid")),
                 std::optional<QString>(QStringLiteral("12")));
        // The list beneath keeps its own search out of the way.
        QTRY_VERIFY(m_console.memberRow(20001).isValid());
        key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), searchEdit());
    }

    // Escape clears the search first and goes back only from an empty one, from the list or the
    // field; Space ticks in a picker.
    void escapeThenBackAndSpaceTicks_data()
    {
        QTest::addColumn<bool>("fromField");
        QTest::newRow("list") << false;
        QTest::newRow("field") << true;
    }

    void escapeThenBackAndSpaceTicks()
    {
        QFETCH(bool, fromField);
        openGroups({{QStringLiteral("selMode"), QStringLiteral("true")}});
        typeSearch(QStringLiteral("yard"));
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        QTRY_VERIFY(ticked(12));
        // The first Escape only empties the field: all four groups return, the page stays open and
        // the focus remains in the list.
        key(Qt::Key_Escape);
        QCOMPARE(searchEdit()->text(), QString());
        QCOMPARE(shownGroups().size(), 4);
        QCOMPARE(m_page.count(), 0);
        QCOMPARE(QApplication::focusWidget(), m_console.groupList());
        if (fromField)
            Hands::clickInto(searchEdit());
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_page.count(), 1);
        // Group 12 was ticked, but leaving with Escape hands back no pick.
        QCOMPARE(m_page.value(), QVariant()); // the back control's nothing
    }

    // Members ticked under different searches are all removed, in list order.
    void memberTicksKeptAcrossSearches()
    {
        openMembers();
        typeSearch(QStringLiteral("partner"));
        // Down moves from the field to the one row left, 30003, and Space ticks it.
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        typeSearch(QStringLiteral("北门"));
        m_console.tapMember(20001);
        typeSearch(QString());
        ConsoleFixture::tap(m_console.find(QStringLiteral("del_device")));
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        QTRY_VERIFY(server().requestCount(QStringLiteral("modifyGroupMember")) > 0);
        // 30003 was ticked first, yet 20001 leads because the ids follow the list and not the
        // order of ticking.
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("modifyGroupMember")), QStringLiteral("ids")),
                 QStringLiteral("20001;30003"));
        QTRY_VERIFY(!m_console.visibleToasts().isEmpty());
    }
};

QTEST_MAIN(TestGroupSearch)
#include "tst_groupsearch.moc"
