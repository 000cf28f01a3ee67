#include "consolefixture.h"
#include "consolesteps.h"
#include "hands.h"
#include "localservice.h"
#include "records.h"
#include "routecases.h"
#include "ui/clearbutton.h"
#include "ui/datetimepicker.h"
#include "ui/locpickers.h"
#include "ui/mytextfield.h"
#include "ui/pressable.h"
#include "ui/rowlistview.h"
#include "ui/wheelpicker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

// What assistive technology reads of the console: every control an operator can press or type into,
// on every page of the route table and in the dialogs, has a role and a name, and painted lists
// expose their rows. The keyboard reaches the controls of a page with Tab, and shows where it is.
namespace {

// Scroll bars are named by what they scroll, and a field that hands its focus on by its editor;
// everything else that takes a press, the keyboard or text is a control.
bool isControl(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w) || w->focusProxy())
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
           (w->focusPolicy() & Qt::TabFocus);
}

bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTabList:
    case QAccessible::WebDocument:
        return true;
    default:
        return false;
    }
}

using DialogOpener = std::function<void(QObject *receiver)>;

struct DialogCase
{
    const char *name;
    const char *overlay;
    DialogOpener open;
};

const QList<DialogCase> &dialogCases()
{
    static const QList<DialogCase> cases = {
        {"confirm", "confirmDialog",
         [](QObject *r) { Common::showConfirmDialog(r, QStringLiteral("Delete the device?"), 2, {}, {}); }},
        {"action sheet", "actionSheet",
         [](QObject *r) {
             Common::showConfirmDialogX(r, QStringLiteral("Device"), {QStringLiteral("Restart")}, {[] {}});
         }},
        {"several buttons", "multiButtonDialog",
         [](QObject *r) {
             Common::DialogButton now;
             now.title = QStringLiteral("Now");
             Common::DialogButton later;
             later.title = QStringLiteral("Later");
             Common::showConfirmDialogMultiButtons(r, QStringLiteral("Send?"), {now, later},
                                                   QStringLiteral("To 3 devices"), {});
         }},
        {"input", "inputDialog",
         [](QObject *r) { Common::showInputDialog(r, Messages::tr(QStringLiteral("gname")), {}, {}); }},
        {"language", "confirmDialog", [](QObject *r) { Common::toSwitchLang(r, {}); }},
        {"date and time", "dateTimePicker",
         [](QObject *r) {
             const QDateTime now = QDateTime::currentDateTime();
             DateTimePicker::show(r, now, now.addDays(-30), now, {});
         }},
        {"day wheel", "dateSheet",
         [](QObject *r) {
             const QDate today = QDate::currentDate();
             LocPickers::pickDate(r, today, today.addDays(-30), today, {});
         }},
        {"time wheels", "timeSheet", [](QObject *r) { LocPickers::pickTime(r, QTime(8, 30), {}); }},
        {"choice wheel", "wheelSheet",
         [](QObject *r) {
             WheelPicker::showSheet(r, Messages::tr(QStringLiteral("country_or_region")),
                                    {QStringLiteral("China"), QStringLiteral("India")}, 0, 300, {}, {});
         }},
    };
    return cases;
}

// Where a widget sits, for a failure a reader can find: the classes and object names from the window.
QString pathOf(const QWidget *w)
{
    QStringList parts;
    for (const QWidget *at = w; at && !at->isWindow(); at = at->parentWidget()) {
        const QString name = at->objectName();
        const QString cls = QString::fromLatin1(at->metaObject()->className());
        if (!name.isEmpty() || at == w)
            parts.prepend(name.isEmpty() ? cls : cls + u'#' + name);
    }
    return parts.join(u'/');
}

// What assistive technology would miss among the visible controls under root.
QStringList unnamedControls(QWidget *root)
{
    QStringList problems;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        if (!w->isVisible() || !isControl(w))
            continue;
        // The web view's own page tells what it shows; a spin box speaks for its text.
        if (w->inherits("QQuickWidget") || w->parentWidget()->inherits("QWebEngineView") ||
            qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        if (!face) {
            problems.append(pathOf(w) + QStringLiteral(": no accessible interface"));
            continue;
        }
        const QString name = face->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            problems.append(pathOf(w) + QStringLiteral(": no name"));
        if (!isControlRole(face->role()))
            problems.append(pathOf(w) + QStringLiteral(": role %1").arg(int(face->role())));
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            // Rows as assistive technology lists them; a few are enough to show the model's names.
            // Every painted row has a name; a table of Qt's own may have an empty corner cell.
            const int rows = qMin(view->model()->rowCount(view->rootIndex()), 20);
            int named = 0;
            for (int i = 0; i < qMin(face->childCount(), rows); ++i) {
                QAccessibleInterface *row = face->child(i);
                if (row && !row->text(QAccessible::Name).trimmed().isEmpty())
                    ++named;
                else if (qobject_cast<RowListView *>(w))
                    problems.append(pathOf(w) + QStringLiteral(": row %1 has no name").arg(i));
            }
            if (rows > 0 && named == 0)
                problems.append(pathOf(w) + QStringLiteral(": no row exposed with a name"));
        }
    }
    return problems;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;

    Navigator *navigator() const { return m_console.navigator; }

    bool loading() const
    {
        auto *label = m_console.find<QLabel>(QStringLiteral("loadStatus"));
        return label && label->isVisible() && label->text() == Messages::tr(QStringLiteral("loading"));
    }

    // A control of the page on screen, else of the window around it.
    QWidget *windowControl(const QString &name) const
    {
        QWidget *onPage = m_console.find(name);
        return onPage ? onPage : m_console.window.findChild<QWidget *>(name);
    }

    static QString focusName() { return OnScreen::controlName(QApplication::focusWidget()); }

    // The controls Tab visits from wherever the keyboard is until it comes back to the first of
    // them, listed from the first window button on.
    QList<QWidget *> tabRound()
    {
        QWidget *start = windowControl(QStringLiteral("minimize"));
        if (!start || !start->isVisible())
            return {};
        Hands::key(Qt::Key_Tab);
        QWidget *first = QApplication::focusWidget();
        QList<QWidget *> visited{first};
        for (int i = 0; i < 100 && first; ++i) {
            Hands::key(Qt::Key_Tab);
            if (QApplication::focusWidget() == first) {
                const qsizetype at = visited.indexOf(start);
                return at < 0 ? visited : visited.mid(at) + visited.mid(0, at);
            }
            visited.append(QApplication::focusWidget());
        }
        return visited << nullptr;
    }

    QStringList tabRoundNames()
    {
        QStringList names;
        for (const QWidget *w : tabRound())
            names.append(OnScreen::controlName(w));
        return names;
    }

    // Ticks a language in the login page's language dialog and confirms it, as a user does.
    void switchLanguageOnLogin(const char *code)
    {
        Hands::click(m_console.find(QStringLiteral("switchlang")));
        ModalOverlay *dialog = m_console.dialog("confirmDialog");
        QVERIFY(dialog);
        Hands::click(dialog->findChild<QWidget *>(QLatin1String(code)));
        Hands::click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
        QTRY_VERIFY(!m_console.dialog("confirmDialog"));
        // The fields are made anew in the language; the layout shows them on its next turn.
        QTRY_VERIFY(m_console.find(QStringLiteral("email")) &&
                    m_console.find(QStringLiteral("email"))->isVisible());
    }

    // Opens a route alone on the stack, as a user arrives there, and waits until it has its data.
    void show(const RouteCase &route)
    {
        navigator()->reset(QStringLiteral("/home"));
        const int before = m_console.server.requests().size();
        if (QLatin1String(route.route) != "/home")
            navigator()->open(QString::fromLatin1(route.route), route.params, route.argument);
        // A page that asks on opening does so a moment after it shows: its answer is awaited.
        if (route.asksOnOpen)
            QTRY_VERIFY_WITH_TIMEOUT(m_console.server.requests().size() > before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!loading(), 10000);
        m_console.waitForToastsToGo();
        // The keyboard goes to the active window only.
        ConsoleSteps::activateConsole(m_console);
    }

    // A failure's message is cut short; the whole list goes to the log.
    static void expectAllNamed(const QStringList &problems)
    {
        for (const QString &problem : problems)
            qWarning().noquote() << problem;
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("%1 problems, listed above").arg(problems.size())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
        ConsoleSteps::activateConsole(m_console);
    }

    void cleanup()
    {
        m_console.closeDialogs();
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    void cleanupTestCase()
    {
        navigator()->reset(QStringLiteral("/login"));
        // The closed pages go, aborting what they had on its way; the network's own thread frees
        // those transfers before it takes a request sent after them, whose answer is the marker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LocalService::roundTrip(m_console.server);
    }

    void everyRouteHasARow() { QCOMPARE(coveredRoutes(), navigator()->routes()); }

    void everyControlOnEveryPageIsNamed_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < routeCases().size(); ++i) {
            const RouteCase &route = routeCases().at(i);
            QTest::newRow(qPrintable(RouteRequest::nameOf(QString::fromLatin1(route.route), route.params)))
                << i;
        }
    }

    void everyControlOnEveryPageIsNamed()
    {
        QFETCH(int, index);
        show(routeCases().at(index));
        expectAllNamed(unnamedControls(&m_console.window));
    }

    void everyControlInTheDialogsIsNamed_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < dialogCases().size(); ++i)
            QTest::newRow(dialogCases().at(i).name) << i;
    }

    void everyControlInTheDialogsIsNamed()
    {
        QFETCH(int, index);
        const DialogCase &dialog = dialogCases().at(index);
        show({"/home"});
        QObject asker;
        dialog.open(&asker);
        ModalOverlay *overlay = m_console.dialog(dialog.overlay);
        QVERIFY(overlay);
        expectAllNamed(unnamedControls(overlay));
    }

    // A dialog a page opens itself, reached by a tap as a user reaches it: the name field of the
    // settings page has no hint to be named by.
    void theSettingsNameDialogIsNamed()
    {
        show({"/setting"});
        QWidget *row = m_console.find(QStringLiteral("changename"));
        QVERIFY(row);
        Hands::click(row);
        QTRY_VERIFY(m_console.dialog("inputDialog"));
        expectAllNamed(unnamedControls(m_console.dialog("inputDialog")));
        m_console.closeDialogs();
    }

    // The window buttons and the menu hear of no language switch; their names follow it all the same.
    void namesFollowTheLanguage()
    {
        show({"/login"});
        switchLanguageOnLogin("zh");
        const auto nameOf = [this](const QString &control) {
            QWidget *w = windowControl(control);
            return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QString();
        };
        QCOMPARE(nameOf(QStringLiteral("minimize")), QStringLiteral("最小化"));
        QCOMPARE(nameOf(QStringLiteral("close")), QStringLiteral("关闭"));
        auto *email = m_console.find<MyTextField>(QStringLiteral("email"));
        QCOMPARE(QAccessible::queryAccessibleInterface(email->editor())->text(QAccessible::Name),
                 QStringLiteral("邮箱"));

        navigator()->reset(QStringLiteral("/home"));
        QTRY_VERIFY(m_console.find(QStringLiteral("mygroup")));
        QCOMPARE(nameOf(QStringLiteral("mygroup")), Messages::tr(QStringLiteral("mygroup")));
        QCOMPARE(nameOf(QStringLiteral("settings")), QStringLiteral("设置"));
        QCOMPARE(nameOf(QStringLiteral("maximize")), QStringLiteral("最大化"));
        m_console.window.showMaximized();
        QTRY_COMPARE(nameOf(QStringLiteral("maximize")), QStringLiteral("还原"));
        m_console.window.showNormal();
        QTRY_COMPARE(nameOf(QStringLiteral("maximize")), QStringLiteral("最大化"));
    }

    // A box that shows a tick is a check box to assistive technology, ticked as it shows.
    void ticksAreCheckBoxStates()
    {
        show({"/home"});
        QObject asker;
        Common::toSwitchLang(&asker, {});
        ModalOverlay *dialog = m_console.dialog("confirmDialog");
        QVERIFY(dialog);
        const auto state = [dialog](const char *code) {
            return QAccessible::queryAccessibleInterface(dialog->findChild<QWidget *>(QLatin1String(code)));
        };
        QCOMPARE(state("en")->role(), QAccessible::CheckBox);
        QVERIFY(state("en")->state().checked);
        QVERIFY(!state("zh")->state().checked);
        Hands::click(dialog->findChild<QWidget *>(QStringLiteral("zh")));
        QVERIFY(state("zh")->state().checked);
        QVERIFY(!state("en")->state().checked);
    }

    void tabVisitsEveryControlInReadingOrder_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        const QStringList window{"minimize", "maximize", "close"};
        const QStringList login =
            window + QStringList{"switchlang", "email", "password", "login", "forgetpwd", "createnewacct"};
        QTest::newRow("login") << "/login" << QString() << login;
        // The fields are made anew in the other language; they keep their place.
        QTest::newRow("login after a language switch") << "/login"
                                                       << "zh" << login;
        QStringList menu{"settings", "creategroup"};
        if (Manager::instance().isToC)
            menu << "adddevice";
        menu << "mygroup"
             << "mydevice"
             << "taskmsg";
        if (Manager::instance().isChineseAccount())
            menu << "cellloc";
        menu << "gpsloc"
             << "gpstrack"
             << "recplay"
             << "alerts";
        QTest::newRow("home") << "/home" << QString() << window + menu;
        // The side menu first, then the header and the body.
        QTest::newRow("settings") << "/setting" << QString()
                                  << window + menu + QStringList{"back",
                                                                 "changepwd",
                                                                 "changename",
                                                                 "switchlang",
                                                                 "refresh_interval",
                                                                 "fix_alert_after",
                                                                 "privacypolicy",
                                                                 "about",
                                                                 "logout"};
    }

    void tabVisitsEveryControlInReadingOrder()
    {
        QFETCH(QString, route);
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        show({qPrintable(route)});
        if (!language.isEmpty())
            switchLanguageOnLogin(qPrintable(language));
        QCOMPARE(tabRoundNames().join(u' '), expected.join(u' '));
    }

    void tabReachesEveryNamedControl_data() { everyControlOnEveryPageIsNamed_data(); }

    // Every control on every page is a Tab stop, but for the cross that clears a field (the
    // field's own keys clear it) and a web page's own insides.
    void tabReachesEveryNamedControl()
    {
        QFETCH(int, index);
        show(routeCases().at(index));
        const QList<QWidget *> visited = tabRound();
        QStringList missed;
        for (QWidget *w : m_console.window.findChildren<QWidget *>()) {
            if (!w->isVisible() || !isControl(w) || dynamic_cast<ClearButton *>(w) ||
                w->parentWidget()->inherits("QWebEngineView") || w->inherits("QWebEngineView"))
                continue;
            if (!visited.contains(w))
                missed.append(pathOf(w));
        }
        if (!missed.isEmpty()) {
            qWarning().noquote() << "missed:" << missed.join(u'\n');
            qWarning().noquote() << "visited:" << [&] {
                QStringList names;
                for (QWidget *w : visited)
                    names.append(
                        QStringLiteral("%1 (%2)").arg(OnScreen::controlName(w)).arg(quintptr(w), 0, 16));
                return names.join(u' ');
            }();
        }
        QVERIFY2(missed.isEmpty(),
                 qPrintable(QStringLiteral("%1 controls missed, listed above").arg(missed.size())));
    }

    void focusIsVisible_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("control");
        QTest::newRow("menu row") << "/home"
                                  << "mygroup";
        QTest::newRow("icon button") << "/home"
                                     << "settings";
        QTest::newRow("blue button") << "/login"
                                     << "login";
        QTest::newRow("link") << "/login"
                              << "forgetpwd";
        QTest::newRow("window button") << "/home"
                                       << "close";
    }

    void focusIsVisible()
    {
        QFETCH(QString, route);
        QFETCH(QString, control);
        show({qPrintable(route)});
        QWidget *w = windowControl(control);
        QVERIFY(w);
        const QImage without = w->grab().toImage();
        for (int i = 0; i < 40 && !w->hasFocus(); ++i)
            Hands::key(Qt::Key_Tab);
        QVERIFY(w->hasFocus());
        QVERIFY(w->grab().toImage() != without);
    }

    void keysPressTheFocusedControl_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Enter on a menu row") << int(Qt::Key_Return) << "mygroup"
                                             << "/grouplist";
        QTest::newRow("Space on a menu row") << int(Qt::Key_Space) << "mydevice"
                                             << "/devicelist";
        QTest::newRow("Enter on the gear") << int(Qt::Key_Enter) << "settings"
                                           << "/setting";
    }

    void keysPressTheFocusedControl()
    {
        QFETCH(int, key);
        QFETCH(QString, control);
        QFETCH(QString, opens);
        show({"/home"});
        const QStringList visited = tabRoundNames();
        QVERIFY(visited.contains(control));
        for (int i = 0; focusName() != control && i < visited.size(); ++i)
            Hands::key(Qt::Key_Tab);
        Hands::key(Qt::Key(key));
        QTRY_COMPARE(navigator()->currentName(), opens);
    }

    // Assistive technology presses a control as a tap does.
    void thePressActionPresses()
    {
        show({"/home"});
        QAccessibleInterface *row =
            QAccessible::queryAccessibleInterface(windowControl(QStringLiteral("mygroup")));
        QVERIFY(row->actionInterface());
        QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/grouplist"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
