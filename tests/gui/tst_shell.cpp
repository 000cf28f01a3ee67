/*
 * Tests the frame around the pages: the navigator's stack and route names, the load texts, redraws
 * on bus events, the side menu, the language dialog, the clipboard and translated texts.
 * App::buildRoot() fills one plain window for all tests, and init() puts the navigator back to the
 * home page before each. A probe page registered under its own route lets tests count redraws and
 * set the load state directly. Locale, Manager fields and stored settings are shared across the
 * process, so a value changed in one test is seen by the next unless it is put back.
 */
#include "appwindow.h"
#include "basepage.h"
#include "common.h"
#include "errorpage.h"
#include "hands.h"
#include "main.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "routes.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

// Lets the parameters travel through a QVariant, which the test data table and QFETCH need.
Q_DECLARE_METATYPE(RouteRequest::Params)

namespace {

// A frame page whose drawing step a test can watch and steer.
class ProbeState : public BasePageWidgetState
{
public:
    using BasePageWidgetState::BasePageWidgetState;
    // Goes up by one on each redraw, so a test can tell how many redraws an event caused.
    int builds = 0;
    // Handed to getLoadWidget() on each redraw. Once loading has succeeded, 0 shows "Empty" and 1
    // shows no status text. Changing it draws nothing by itself.
    std::optional<qsizetype> listSize;

protected:
    void build() override
    {
        ++builds;
        title = QStringLiteral("Probe");
        body = getLoadWidget(listSize);
    }
};

class ProbePage : public BasePageWidget
{
public:
    explicit ProbePage(const RouteRequest &request) : BasePageWidget(request)
    {
        setPageState(std::make_unique<ProbeState>(this));
    }
    // The cast holds because the constructor installs a ProbeState as the state of this page.
    ProbeState *probe() const { return static_cast<ProbeState *>(state()); }
};

// Returns an empty string both when there is no status label and when it is hidden within the
// page. Visibility is asked relative to the page, so the answer does not depend on whether the
// window itself is on show.
QString statusText(BasePageWidget *page)
{
    const auto *label = page->findChild<QLabel *>(QStringLiteral("loadStatus"));
    return label && label->isVisibleTo(page) ? label->text() : QString();
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

    QWidget m_window;
    Navigator *m_navigator = nullptr;

    // Null when the page shown has no such frame; the two tap helpers below check for that.
    BasePageWidget *framePage() const { return qobject_cast<BasePageWidget *>(m_navigator->currentPage()); }

    // The back arrow in the header of the page shown.
    void tapBack() const
    {
        BasePageWidget *page = framePage();
        QVERIFY(page);
        // Searched in the header of the top page and not in the whole window, as pages lower in
        // the stack can have a back arrow of the same name.
        Hands::click(page->header()->findChild<QWidget *>(QStringLiteral("back")));
    }

    // A row of the side menu of the page shown.
    void tapMenu(const char *row) const
    {
        BasePageWidget *page = framePage();
        QVERIFY(page);
        Hands::click(page->sideMenu()->findChild<QWidget *>(QString::fromLatin1(row)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the root is built, so the first page is already drawn with the English texts
        // the tests compare with.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        m_window.resize(1440, 850);
        m_navigator = App::buildRoot(&m_window);
        m_navigator->registerRoute(QStringLiteral("/probe"),
                                   [](const RouteRequest &r) { return new ProbePage(r); });
        m_window.show();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    void init() { m_navigator->reset(QStringLiteral("/home")); }

    // First of the tests: the init above showed the navigator's first page.
    void onlyTheFirstPageAppearsWithoutFading()
    {
        // It is drawn in the window's first frame; every later page fades in, the login page
        // shown again after a sign-out included.
        QVERIFY(!m_navigator->currentPage()->graphicsEffect());
        m_navigator->open(QStringLiteral("/setting"));
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(m_navigator->currentPage()->graphicsEffect()));
        m_navigator->reset(QStringLiteral("/login"));
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(m_navigator->currentPage()->graphicsEffect()));
        // The effect is there as soon as a page opens, so the checks above need no wait. It goes
        // when the fade has ended, hence the polling here.
        QTRY_VERIFY(!m_navigator->currentPage()->graphicsEffect());
    }

    void routeParameters_data()
    {
        QTest::addColumn<RouteRequest::Params>("params");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("flag"); // -1 invalid, else 0/1; the default is true
        QTest::addColumn<qint64>("number");

        QTest::newRow("true") << RouteRequest::Params{{"selMode", "true"}} << "selMode" << 1 << qint64(0);
        QTest::newRow("false") << RouteRequest::Params{{"selMode", "false"}} << "selMode" << 0 << qint64(0);
        // An absent key gives the default, which the test passes as true, so 1 is expected. A key
        // that is present with an unreadable value does not fall back to it.
        QTest::newRow("absent takes the default") << RouteRequest::Params{} << "selMode" << 1 << qint64(0);
        QTest::newRow("capitals are invalid")
            << RouteRequest::Params{{"selMode", "True"}} << "selMode" << -1 << qint64(0);
        // The same text is read in two ways: as a flag "1" is not accepted, as a number it is 1.
        QTest::newRow("1 is invalid")
            << RouteRequest::Params{{"selMode", "1"}} << "selMode" << -1 << qint64(1);
        // Spaces around a number are ignored, so " 42 " reads as 42.
        QTest::newRow("number as text") << RouteRequest::Params{{"gid", " 42 "}} << "gid" << -1 << qint64(42);
        QTest::newRow("unreadable number") << RouteRequest::Params{{"gid", "x"}} << "gid" << -1 << qint64(0);
    }

    void routeParameters()
    {
        QFETCH(RouteRequest::Params, params);
        QFETCH(QString, key);
        QFETCH(int, flag);
        QFETCH(qint64, number);
        const RouteRequest request(QStringLiteral("/member"), params, {});
        // Three outcomes in an optional: true, false, or empty for an unreadable value, which the
        // next line maps to -1.
        const auto value = request.flag(key, true);
        QCOMPARE(value ? int(*value) : -1, flag);
        QCOMPARE(request.intVal(key), number);
        // The name carries the parameters and reads back to the same request.
        const RouteRequest again = RouteRequest::parse(request.name());
        QCOMPARE(again.route(), QStringLiteral("/member"));
        QCOMPARE(again.params(), params);
    }

    void awkwardParametersSurviveTheRouteName()
    {
        // The group name holds characters that separate the parts of a route name (&, =, ?, #), a
        // space and Chinese text. Unless they are escaped, parse() would cut the value in the
        // wrong place.
        const RouteRequest::Params params{{"gname", "A&B=C?巡逻 #1"}, {"token", ""}};
        const RouteRequest request(QStringLiteral("/membershare"), params, {});
        QVERIFY(request.name() != QStringLiteral("/membershare"));
        QCOMPARE(RouteRequest::parse(request.name()).params(), params);
        // An empty value that is present must stay distinct from a key that is absent, also after
        // the trip through the name.
        QCOMPARE(request.text(QStringLiteral("token")), std::optional<QString>(QString()));
        QCOMPARE(request.text(QStringLiteral("missing")), std::nullopt);
    }

    void navigationOperations()
    {
        QCOMPARE(m_navigator->stackNames(), QStringList{"/home"});

        // A menu entry replaces the page; the same entry again does nothing.
        tapMenu("mydevice");
        // Kept to show by its address that later steps come back to this very page object and not
        // to a new one with the same name.
        Page *list = m_navigator->currentPage();
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/devicelist"));
        tapMenu("mydevice");
        QCOMPARE(m_navigator->currentPage(), list);
        QCOMPARE(m_navigator->stackNames(), QStringList{"/devicelist"});

        // The picker differs by its parameters, so it opens over the menu page.
        QVariant result = QStringLiteral("unset");
        QObject opener;
        m_navigator->open(QStringLiteral("/devicelist"), {{"selMode", "true"}, {"selAll2Back", "false"}}, {},
                          &opener, [&](const QVariant &value) { result = value; });
        QCOMPARE(m_navigator->stackNames().size(), 2);
        // The callback runs within back(), so the value can be compared on the next line without a
        // wait.
        m_navigator->back(QVariant::fromValue(QList<qint64>{7, 9}));
        QCOMPARE(result.value<QList<qint64>>(), (QList<qint64>{7, 9}));
        QCOMPARE(m_navigator->currentPage(), list);

        // Closing without a value hands nothing.
        m_navigator->open(QStringLiteral("/setting"), {}, {}, &opener,
                          [&](const QVariant &value) { result = value; });
        m_navigator->back();
        // The list from the picker was still stored here, so an invalid value shows that the
        // callback did run and was handed nothing.
        QVERIFY(!result.isValid());

        // Opening the page already shown does nothing and answers nothing at once.
        result = QStringLiteral("unset");
        // The variable was set to a valid text just before, so turning invalid proves the callback
        // was called at once, though no page was opened.
        m_navigator->open(QStringLiteral("/devicelist"), {}, {}, &opener,
                          [&](const QVariant &value) { result = value; });
        QVERIFY(!result.isValid());
        QCOMPARE(m_navigator->stackNames(), QStringList{"/devicelist"});

        // The last page stays.
        m_navigator->back();
        QCOMPARE(m_navigator->stackNames(), QStringList{"/devicelist"});

        m_navigator->open(QStringLiteral("/setting"));
        // Drops the whole stack, here /devicelist and /setting, and leaves the new page alone on
        // it.
        m_navigator->reset(QStringLiteral("/login"));
        QCOMPARE(m_navigator->stackNames(), QStringList{"/login"});
    }

    void resultsOfAGoneOpenerAreDropped()
    {
        bool called = false;
        {
            // Destroyed at the end of the inner block while the page it opened is still shown, so
            // there is no receiver left when back() hands over its value.
            QObject opener;
            m_navigator->open(QStringLiteral("/setting"), {}, {}, &opener,
                              [&](const QVariant &) { called = true; });
        }
        m_navigator->back(1);
        QVERIFY(!called);
    }

    void unknownAndUnbuildableRoutes()
    {
        m_navigator->open(QStringLiteral("/nowhere"));
        // An unknown route still puts a page on the stack, so the user has a back button to leave
        // it by.
        QVERIFY(qobject_cast<ErrorPage *>(m_navigator->currentPage()));
        Hands::click(m_navigator->currentPage()->findChild<QWidget *>(QStringLiteral("back")));
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/home"));

        // An invalid flag leaves the page unbuilt and the opener gets nothing.
        const QStringList before = m_navigator->stackNames();
        QVariant result = QStringLiteral("unset");
        QObject opener;
        // "yes" is neither "true" nor "false", so the flag cannot be read.
        m_navigator->open(QStringLiteral("/grouplist"), {{"selMode", "yes"}}, {}, &opener,
                          [&](const QVariant &value) { result = value; });
        QVERIFY(!result.isValid());
        QCOMPARE(m_navigator->stackNames(), before);
    }

    void backControl()
    {
        // A menu page goes home wherever it was opened from; a picker returns to its opener.
        m_navigator->open(QStringLiteral("/setting"));
        m_navigator->open(QStringLiteral("/addgroup"));
        tapBack();
        // One step back would have shown /setting. The arrow on this page clears the stack down to
        // home instead.
        QCOMPARE(m_navigator->stackNames(), QStringList{"/home"});

        // Swaps the home page for one whose name carries a parameter, to show below that the arrow
        // returns to that exact page.
        m_navigator->replace(QStringLiteral("/member?gid=3"));
        m_navigator->open(QStringLiteral("/devicelist"), {{"selMode", "true"}});
        tapBack();
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/member?gid=3"));

        // The before-back hook runs first and decides when to go on.
        m_navigator->open(QStringLiteral("/probe"));
        std::function<void()> proceed;
        // The hook is handed the rest of the back action as a function. Storing it without calling
        // it is what keeps the page open until proceed() is called.
        framePage()->state()->beforeBack = [&](std::function<void()> go) { proceed = go; };
        tapBack();
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/probe"));
        proceed();
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/member?gid=3"));
    }

    void loadTexts()
    {
        m_navigator->open(QStringLiteral("/probe"));
        auto *page = static_cast<ProbePage *>(m_navigator->currentPage());
        ProbeState *state = page->probe();
        QCOMPARE(statusText(page), QStringLiteral("Loading..."));
        // The first argument asks for a redraw at once, so the label can be read on the next line.
        state->setLoading(true, QStringLiteral("Pls wait..."));
        QCOMPARE(statusText(page), QStringLiteral("Pls wait..."));
        state->setLoadFailed(true);
        QCOMPARE(statusText(page), QStringLiteral("Failed"));
        QCOMPARE(toString(state->loadState), QStringLiteral("DL.FAILED"));
        // Set before the load is reported as done, because the redraw inside that call already
        // reads the size.
        state->listSize = 0;
        state->setLoadSucess(true);
        QCOMPARE(statusText(page), QStringLiteral("Empty"));
        state->listSize = 1;
        // The new size takes effect with this redraw. With one entry there is no status label to
        // show, so the text is empty.
        state->setState();
        QCOMPARE(statusText(page), QString());
        // Without fresh nothing is redrawn yet.
        state->setLoadFailed();
        // The state is now failed, but the page still shows what was drawn before. The word
        // "Failed" would need a redraw.
        QCOMPARE(statusText(page), QString());
    }

    void everyEventRedrawsOpenFrames()
    {
        m_navigator->open(QStringLiteral("/probe"));
        ProbeState *state = static_cast<ProbePage *>(m_navigator->currentPage())->probe();
        const int before = state->builds;
        Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
        Manager::instance().eventBus.post({QStringLiteral("anything")});
        // Exactly one redraw for each post, whatever the event is called, and done before post()
        // returns.
        QCOMPARE(state->builds, before + 2);

        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QString()});
        // Changing the locale does not redraw what is on screen; the post that follows makes the
        // caption take the new texts.
        Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
        const auto *caption = m_window.findChild<QLabel *>(QStringLiteral("caption"));
        QVERIFY(caption->text().startsWith(QStringLiteral("鸣隼调度台")));
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    // A post changes in the side menu only what it is about, in the same widgets: an unrelated one
    // nothing, a language switch the texts, a rename the account's name.
    void eventsRedrawTheSideMenuInPlace()
    {
        m_navigator->open(QStringLiteral("/probe"));
        QWidget *menu = framePage()->sideMenu();
        // The pointers of all widgets below the menu, in order. A menu that was torn down and
        // built again would give a different list, even if it looked the same.
        const QList<QWidget *> widgets = menu->findChildren<QWidget *>();
        const auto unchanged = [&] {
            return framePage()->sideMenu() == menu && menu->findChildren<QWidget *>() == widgets;
        };
        // Joins the texts of all labels in a row, so a check does not depend on which label holds
        // the caption.
        const auto rowText = [menu](const char *row) {
            QStringList texts;
            for (const QLabel *label :
                 menu->findChild<QWidget *>(QLatin1String(row))->findChildren<QLabel *>())
                texts.append(label->text());
            return texts.join(u'|');
        };
        QVERIFY(rowText("mygroup").contains(QStringLiteral("My Groups")));

        Manager::instance().eventBus.post({QStringLiteral("anything")});
        QVERIFY(unchanged());

        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QString()});
        Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
        // The locale is put back before the checks. The labels keep the text drawn during the
        // post, so Chinese is still what is read below.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        QVERIFY(unchanged());
        QVERIFY(rowText("mygroup").contains(QStringLiteral("我的群组")));
        QVERIFY(rowText("creategroup").contains(QStringLiteral("创建群组")));

        const std::optional<QString> name = Manager::instance().name;
        Manager::instance().name = QStringLiteral("Night Desk");
        Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
        // Put back right after the post for the same reason: the menu has already drawn the new
        // name.
        Manager::instance().name = name;
        QVERIFY(unchanged());
        QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("accountName"))->text(),
                 QStringLiteral("Night Desk"));
        // The locale was English again when the rename was posted, so the same redraw also turned
        // the captions back.
        QVERIFY(rowText("mygroup").contains(QStringLiteral("My Groups")));
    }

    void sideMenuRows_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("toC");
        QTest::addColumn<bool>("cellRow");
        QTest::addColumn<bool>("addDevice");
        QTest::newRow("Chinese account, toC") << "zh" << true << true << true;
        QTest::newRow("Chinese account") << "zh" << false << true << false;
        QTest::newRow("other account, toC") << "en" << true << false << true;
        // The language has to be exactly "zh"; a regional code such as this one gets neither the
        // cell row nor the flag.
        QTest::newRow("regional Chinese is not Chinese") << "zh-TW" << false << false << false;
    }

    void sideMenuRows()
    {
        QFETCH(QString, lang);
        QFETCH(bool, toC);
        QFETCH(bool, cellRow);
        QFETCH(bool, addDevice);
        Manager::instance().lang = lang;
        Manager::instance().isToC = toC;
        // init() had already shown the home page with the previous values, so the page is reset
        // once more to get a menu built from the new ones.
        m_navigator->reset(QStringLiteral("/home"));
        QWidget *menu = framePage()->sideMenu();
        const auto has = [menu](const char *name) {
            return menu->findChild<QWidget *>(QString::fromLatin1(name));
        };
        QCOMPARE(bool(has("cellloc")), cellRow);
        // The flag follows the language alone, so its expectation is derived here and needs no
        // column.
        QCOMPARE(bool(has("flag")), lang == u"zh");
        QCOMPARE(bool(has("adddevice")), addDevice);
        for (const char *always :
             {"creategroup", "mygroup", "mydevice", "taskmsg", "gpsloc", "gpstrack", "recplay", "alerts"})
            QVERIFY2(has(always), always);

        // A menu row replaces the page.
        tapMenu("mygroup");
        QCOMPARE(m_navigator->stackNames(), QStringList{"/grouplist"});
    }

    void languageDialogSwitchesAtThePick()
    {
        // Gives the dialog a window to appear in, which is why the overlay can be found below
        // among the children of m_window.
        AppWindow::setHost(&m_window);
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("fr"), QStringLiteral("FR")});
        // Removes an earlier choice, so the value read back later can only come from the click in
        // this test.
        Common::removeConfig(QStringLiteral("lang"));
        // The outer optional tells whether the callback has run at all, the inner one is the value
        // it was given. Cancel gives 0, which must not be mistaken for no answer yet.
        std::optional<std::optional<int>> result;
        QObject receiver;
        Common::toSwitchLang(&receiver, [&](std::optional<int> value) { result = value; });
        auto *overlay = m_window.findChild<ModalOverlay *>(QStringLiteral("confirmDialog"));
        QVERIFY(overlay);
        auto *english = overlay->findChild<MyCheckBox *>(QStringLiteral("en"));
        auto *chinese = overlay->findChild<MyCheckBox *>(QStringLiteral("zh"));
        // A language without a table opens with English ticked.
        QVERIFY(english->isTicked() && !chinese->isTicked());

        Hands::click(chinese);
        QVERIFY(chinese->isTicked() && !english->isTicked());
        // Checked while the dialog is still open: the language changes and is stored with the tick
        // itself, before a button is pressed.
        QCOMPARE(Messages::currentLanguage(), QStringLiteral("zh"));
        QCOMPARE(Common::getConfig(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("zh")));

        // Cancel still leaves the pick in force.
        Hands::click(overlay->findChild<MyButton *>(QStringLiteral("cancel")));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::optional<int>(0));
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("鸣隼调度台"));
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    void clipboardCopy()
    {
        AppWindow::setHost(&m_window);
        Common::setClipboardData(QStringLiteral("860000000000001"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("860000000000001"));
        // Copying also shows a toast, which needs the host window set above.
        QVERIFY(m_window.findChild<QWidget *>(QStringLiteral("toast")));
    }

    void translations()
    {
        // Sets the locale and then builds a phrase from three entries. English gives "Delete", a
        // space and "Device" with its first letter lowered; in Chinese the "space" entry adds
        // nothing between the words.
        const auto join = [](const char *lang) {
            Messages::setCurrentLocale(Messages::InterfaceLocale{QString::fromLatin1(lang), QString()});
            return Messages::tr(QStringLiteral("delete")) + Messages::tr(QStringLiteral("space")) +
                   StringExtension::firstLower(Messages::tr(QStringLiteral("device")));
        };
        QCOMPARE(join("en"), QStringLiteral("Delete device"));
        QCOMPARE(join("zh"), QStringLiteral("删除设备"));
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        // Parts are joined with a slash, and a leading one is added where the first part lacks it:
        // "home" becomes "/home", while "/a" and "b" give "/a/b" without a second slash in front.
        QCOMPARE(Common::genRouter({QStringLiteral("home")}), QStringLiteral("/home"));
        QCOMPARE(Common::genRouter({QStringLiteral("/a"), QStringLiteral("b")}), QStringLiteral("/a/b"));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
