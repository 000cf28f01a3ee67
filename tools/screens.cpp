// Renders the console's screens to PNG files, for the README and for looking at changes.
// Usage: kestrel-screens [--scale N] OUTPUT_DIR [NAME.png...]
// At --scale 2 the screen has twice the pixels of each logical one (QT_SCALE_FACTOR), and the
// pictures are named NAME@2x.png.
#include "alerts.h"
#include "appwindow.h"
#include "batchrun.h"
#include "json.h"
#include "lists/devicelistmodel.h"
#include "lists/grouplistmodel.h"
#include "liveclock.h"
#include "main.h"
#include "manager.h"
#include "mapwindow.h"
#include "messagecalls.h"
#include "messages.h"
#include "navigator.h"
#include "page/devicelist.h"
#include "page/loccelllocation.h"
#include "page/locgpslocation.h"
#include "recordingfixture.h"
#include "records.h"
#include "rememberedaccounts.h"
#include "report.h"
#include "sidemenu.h"
#include "signin.h"
#include "simserver.h"
#include "toast.h"
#include "ui/liverefresh.h"
#include "ui/modaloverlay.h"
#include "ui/mytextfield.h"
#include "ui/searchfield.h"
#include "ui/shortcutsoverview.h"
#include "ui/wheelpicker.h"

#include <QUrl>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

// Signs in to the local service's demo account, as the login page does, then shows the route.
// Chinese screens show the account as a Chinese operator would have it.
void signInAndShow(Sim::Server &server, bool chinese, const QString &route)
{
    // The name and language changed here belong to the account held by the local service, so they
    // must be set before the login below asks for them.
    const QString email = QString::fromLatin1(Sim::demoEmail);
    Sim::Account *account = server.data().accountByEmail(email);
    // Copied once, on the first call, before either field is overwritten. Each later English scene
    // takes name and language back from this copy, so a Chinese scene run earlier leaves no trace
    // in it.
    static const Sim::Account seeded = *account;
    account->name = chinese ? QStringLiteral("演示调度") : seeded.name;
    account->lang = chinese ? QStringLiteral("zh") : seeded.lang;
    // The answer is handled in a callback, so this function can return before any page changes.
    // Scenes therefore put their next step on a timer instead of right after the call. The route
    // is captured by value for the same reason.
    SignIn::login(email, QString::fromLatin1(Sim::demoPassword), Navigator::instance(),
                  [route](const Envelope &rsp) {
                      if (!rsp.isSuccess())
                          return;
                      // Home goes to the bottom of the stack first, so going back from the route
                      // leads there. For "/home" itself nothing more is opened, which would
                      // otherwise stack a second home page on the first.
                      Navigator::instance()->reset(QStringLiteral("/home"));
                      if (route != u"/home")
                          Navigator::instance()->open(route);
                  });
}

// Presses and releases the pointer at a point of a control.
void tapAt(QWidget *control, const QPointF &point)
{
    // A mouse event carries its position twice, in the control's coordinates and on the screen.
    // Both must describe the same spot, so the second is derived from the first.
    const QPointF global = control->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(control, &press);
    // The left button is the one that changed, but the set of buttons still held is empty, since
    // it is up by the time a release is delivered.
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(control, &release);
}

// Presses and releases the pointer on a named control of the page on screen.
void tap(QWidget *control)
{
    // Null is accepted, so callers can pass a findChild result straight in and a control that is
    // absent makes the tap do nothing. A control of 100 by 40 is tapped at (50, 20) in its own
    // coordinates.
    if (control)
        tapAt(control, QRectF(control->rect()).center());
}

// Taps a group's row in the group list on screen, and lets the tap's queued work run.
void tapGroup(qint64 gid)
{
    // The page is looked up when the tap happens, not when the scene is planned, because earlier
    // steps change which page is current.
    Page *page = Navigator::instance()->currentPage();
    auto *list = page ? page->findChild<QListView *>(QStringLiteral("groupList")) : nullptr;
    if (!list)
        return;
    // The search runs from the first row, compares the id role exactly and stops at one hit. A
    // group that is not in the list gives an empty result, and nothing is tapped.
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), GroupListModel::IdRole, gid, 1, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    // The row has to be scrolled into the viewport first: visualRect gives where the row lies now,
    // and for a row further down that point would be outside the visible area.
    list->scrollTo(found.first());
    tapAt(list->viewport(), QRectF(list->visualRect(found.first())).center());
    // Work the tap has posted runs before this returns, so two groups can be tapped one after the
    // other in a single timer step, as the message scene does with 501 and 503.
    QCoreApplication::sendPostedEvents();
}

// Searches below the current page only, and does nothing without a page or a match. Scenes that
// answer sheets and dialogs search from the main window instead.
void tapNamed(const QString &name)
{
    Page *page = Navigator::instance()->currentPage();
    tap(page ? page->findChild<QWidget *>(name) : nullptr);
}

// Types the text into the input dialog on screen and confirms it.
void answerInput(QWidget &window, const QString &text)
{
    // The window can hold several dialogs of this name, including hidden ones, so only those on
    // screen are answered.
    for (auto *dialog : window.findChildren<ModalOverlay *>(QStringLiteral("inputDialog"))) {
        if (!dialog->isVisible())
            continue;
        // The text goes in before ok is tapped, because sendEvent delivers the tap at once and the
        // dialog may act on it before tap returns.
        dialog->findChild<QLineEdit *>()->setText(text);
        tap(dialog->findChild<QWidget *>(QStringLiteral("ok")));
    }
}

// The window as the user sees it: an open drop-down is a window of its own, drawn over it.
QPixmap withPopups(QWidget &window)
{
    // A grab renders the window and its child widgets. Popups are top-level windows and are
    // missing from it, hence the second pass below.
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    // The list of top-level widgets includes the window itself, hidden windows and other kinds
    // such as a separate map window, so the test below keeps visible popups only.
    for (QWidget *popup : QApplication::topLevelWidgets()) {
        // Both corners are screen positions, and their difference is the place inside the picture:
        // with the window at (100, 50) and a popup at (140, 250), the popup is drawn at (40, 200).
        if (popup != &window && popup->isVisible() && popup->windowType() == Qt::Popup)
            painter.drawPixmap(popup->geometry().topLeft() - window.geometry().topLeft(), popup->grab());
    }
    return picture;
}

// Clicks a device row of the device list on screen, with Shift when a range is wanted.
void tapDeviceRow(qsizetype position, bool shift)
{
    // The cast gives null for any other kind of page and for no page at all, so a click that comes
    // while another page is showing is dropped. So is a position past the last device.
    auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
    if (!page || position >= page->listModel()->devices().size())
        return;
    QListView *list = page->listView();
    // The position counts devices, not rows of the view. It is turned into an index of the list
    // model first and then into the view's index, which is the one visualRect needs.
    const QModelIndex index = page->viewIndex(page->listModel()->indexOfDevice(position));
    const QPointF point = QRectF(list->visualRect(index)).center();
    const QPointF global = list->viewport()->mapToGlobal(point);
    // tapAt sends its events without modifiers, so this function builds its own pair. Press and
    // release both carry Shift, as they would from a hand holding the key.
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, {}, modifiers);
    QCoreApplication::sendEvent(list->viewport(), &release);
    // Runs what the click has posted, so the selection is settled before the next step of the
    // scene.
    QCoreApplication::sendPostedEvents();
}

// Confirms the question dialog on screen.
void confirmDialog(QWidget &window)
{
    // Earlier dialogs may still exist as hidden children of the window; only a visible one is
    // confirmed.
    for (auto *dialog : window.findChildren<ModalOverlay *>(QStringLiteral("confirmDialog"))) {
        if (dialog->isVisible())
            tap(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
    }
}

// A shift's alerts: a device that keeps dropping out (counted three times), an old fix, one that
// came back and was seen to, a watch that ended.
void alertScene()
{
    // Read once, so that all ages below are measured from the same moment and keep their distances
    // from each other.
    const QDateTime now = QDateTime::currentDateTime();
    // Raises one alert dated the given number of minutes back and returns its id, which is needed
    // to acknowledge it. The language must be set beforehand, since the text is translated here.
    const auto raise = [&](Alert::Kind kind, qint64 uid, const QString &subject, const char *key,
                           int minutesAgo, const QString &arg = QString()) {
        Alert what;
        what.uid = uid;
        what.subject = subject;
        // The argument is filled in only when there is one, because QString::arg prints a warning
        // for a text without a placeholder.
        what.text = arg.isEmpty() ? Messages::tr(QString::fromLatin1(key))
                                  : Messages::tr(QString::fromLatin1(key)).arg(arg);
        // For example, 52 minutes ago becomes 3120 seconds before now.
        what.last = now.addSecs(-60 * minutesAgo);
        return Alerts::instance().raise(kind, uid, what).id;
    };
    // The calls run from the oldest alert to the newest, 52 minutes down to 1, the order in which
    // a real shift would raise them.
    const quint64 back =
        raise(Alert::Kind::CameBack, 20002, QStringLiteral("巡逻车 3"), "alert_came_back", 52);
    Alerts::instance().acknowledge(back);
    raise(Alert::Kind::WatchEnded, 20044, QStringLiteral("Unit 11"), "alert_device_gone", 40);
    Alerts::instance().acknowledge(Alerts::instance().entries().last().id);
    raise(Alert::Kind::FixStale, 20003, QStringLiteral("Forklift 12"), "alert_fix_stale", 25,
          QStringLiteral("14"));
    // Unit 7 drops out 18 minutes ago, is back at 11 and drops out again at 3. These three calls
    // share one uid and must stay in this order to tell that story.
    raise(Alert::Kind::WentOffline, 20001, QStringLiteral("Unit 7"), "alert_went_offline", 18);
    raise(Alert::Kind::CameBack, 20001, QStringLiteral("Unit 7"), "alert_came_back", 11);
    raise(Alert::Kind::WentOffline, 20001, QStringLiteral("Unit 7"), "alert_went_offline", 3);
    raise(Alert::Kind::WentOffline, 20026, QStringLiteral("Night Shift 1"), "alert_went_offline", 1);
}

} // namespace

// Starts the local service and one window, lists the scenes, then lets the event loop work through
// them with a chain of timers. All scenes share the window, the session and the service's data,
// and several continue from the page the one before left open, so the order of the list is part of
// what the pictures show.
int main(int argc, char *argv[])
{
    // The scale is read before the application exists, since Qt takes it from the environment.
    int scale = 1;
    // The loop stops one short of the end, so a flag always has a value after it; a lone --scale
    // as the last argument is ignored here. If the flag is repeated, the last one counts.
    for (int i = 1; i + 1 < argc; ++i) {
        // Text that is no number converts to 0 and is raised to 1, and a value such as 9 is
        // lowered to 4.
        if (qstrcmp(argv[i], "--scale") == 0)
            scale = qBound(1, QByteArray(argv[i + 1]).toInt(), 4);
    }
    // At scale 1 the variable is left as the caller's environment has it.
    if (scale > 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    // Offscreen unless told otherwise, on a screen larger than the window, so that drop-downs open
    // where they would on a desktop instead of being pushed back onto a small default screen.
    QTemporaryFile screen;
    // A platform chosen by the caller wins. The file object is declared outside this block because
    // QTemporaryFile deletes its file when destroyed, and Qt reads it only once the application is
    // created below.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && screen.open()) {
        // The configured screen grows with the scale: at 2 it has 3840 by 2160 pixels, which with
        // the factor of 2 still leaves 1920 by 1080 logical ones to lay out in.
        screen.write(
            QStringLiteral(R"({"screens": [{"name": "shots", "x": 0, "y": 0, "width": %1, "height": %2,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(1920 * scale)
                .arg(1080 * scale)
                .toUtf8());
        // The file stays open, so buffered text has to be pushed out before Qt opens it by name.
        screen.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    }
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    // The flag and its value are taken out so that the positional arguments keep their places:
    // "--scale 2 shots" leaves "shots" at index 1. A result of -1 means the flag is absent, and
    // index 0 is the program itself.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--scale")); at > 0)
        arguments.remove(at, 2);
    // Without a folder the pictures go to the current directory. Picture names can only follow a
    // folder, as they are read from index 2 on.
    const QString out = arguments.value(1, QStringLiteral("."));
    QDir().mkpath(out);
    const auto fileName = [scale](QString file) {
        return scale > 1 ? file.replace(QStringLiteral(".png"), QStringLiteral("@%1x.png").arg(scale)) : file;
    };

    // Declared before the window, so it is destroyed after it, and pages still alive at shutdown
    // never outlive the service they talk to.
    Sim::Server server;
    server.listen();
    // Must follow listen, which the origin depends on, and precede App::main, so that requests
    // made from the interface go to the local service.
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    // Gives one device a name much longer than the others, in two scripts, so the pictures show
    // how a row copes with it.
    server.data().device(20005)->name =
        QStringLiteral("Northern Depot 巡逻车 Forklift 12 东门岗亭 Long Range Handset 调度中心 A7 北");

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    App::main(&window);

    // One picture: how to bring the window into the wanted state, how long to let it settle, and
    // how to take it.
    struct Shot
    {
        // The plain name, without a scale suffix. It is also what a name on the command line has
        // to equal.
        QString file;
        // Starts the scene and returns quickly; whatever must happen later is left to timers,
        // because pages load and animate only while the event loop runs.
        std::function<void()> setUp;
        // Counted from the return of setUp, so it has to exceed the scene's last timer and leave
        // time for the result to load. The track scene, whose last step comes at 7900 ms, waits
        // 9500.
        int waitMs = 2200;
        // What is taken; the main window by default.
        std::function<QPixmap()> capture = {};
    };
    const auto language = [](const char *code) {
        Messages::setCurrentLocale(Messages::InterfaceLocale{QString::fromLatin1(code), QString()});
    };
    // Builds a scene step without running it, so the language changes when the scene's turn comes
    // and not while the list is being filled. Inside other scenes the result is called on the
    // spot, which explains the second pair of brackets there.
    const auto at = [&](const char *code, bool chinese, const char *route) {
        return [=, &server] {
            language(code);
            signInAndShow(server, chinese, QString::fromLatin1(route));
        };
    };
    // The order matters. A scene without a sign-in of its own uses the session and language the
    // previous ones left.
    QList<Shot> shots{
        {QStringLiteral("login-en.png"),
         [&] {
             language("en");
             Navigator::instance()->reset(QStringLiteral("/login"));
         }},
        {QStringLiteral("login-zh.png"),
         [&] {
             language("zh");
             Navigator::instance()->reset(QStringLiteral("/login"));
         }},
        {QStringLiteral("home-en.png"), at("en", false, "/home")},
        {QStringLiteral("home-zh.png"), at("zh", true, "/home")},
        {QStringLiteral("settings-en.png"), at("en", false, "/setting")},
        {QStringLiteral("error.png"), [] { Navigator::instance()->open(QStringLiteral("/nowhere")); }},
    };
    for (const char *code : {"en", "zh"}) {
        const QString suffix = QStringLiteral("-%1.png").arg(QLatin1String(code));
        // The route doubles as the file name once its slash is skipped: "/reg" gives "reg-en.png"
        // and "reg-zh.png".
        for (const char *route : {"/reg", "/forgetpwd"}) {
            // Everything is captured by copy, because the loop variables are gone by the time the
            // scene runs. The login page is put underneath, as these pages are reached from it
            // without signing in.
            shots.append({QLatin1String(route + 1) + suffix, [=] {
                              language(code);
                              Navigator::instance()->reset(QStringLiteral("/login"));
                              Navigator::instance()->open(QLatin1String(route));
                          }});
        }
        // This page needs a signed-in account, unlike the two above. Comparing through
        // QLatin1String compares the text of the code and not the pointers.
        shots.append(
            {QStringLiteral("resetpwd") + suffix, at(code, code == QLatin1String("zh"), "/resetpwd")});
    }
    shots.append({QStringLiteral("devicelist.png"), at("en", false, "/devicelist")});
    shots.append({QStringLiteral("devicepicker.png"), [&] {
                      Navigator::instance()->open(QStringLiteral("/devicelist"),
                                                  {{QStringLiteral("selMode"), QStringLiteral("true")}});
                      // The wait gives the page time to open and load its devices. With the window
                      // as context object, a pending timer is dropped if the window goes away.
                      QTimer::singleShot(600, &window, [] {
                          auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
                          // The assignment ticks and unticks alike, whatever the state before. Of
                          // 20001 to 20006, it ticks 20001 and 20004, the ones divisible by 3.
                          if (page)
                              page->listModel()->changeAll(
                                  [](POC_DEVICE &d) { d.selected = d.uid % 3 == 0; });
                      });
                  }});
    shots.append({QStringLiteral("devicesearch.png"), [&] {
                      Navigator::instance()->open(QStringLiteral("/devicelist"),
                                                  {{QStringLiteral("selMode"), QStringLiteral("true")}});
                      QTimer::singleShot(600, &window, [] {
                          auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
                          if (!page)
                              return;
                          // The ticks are set before the search text is entered, so the picture
                          // shows a selection that was made before the list was narrowed.
                          page->listModel()->changeAll(
                              [](POC_DEVICE &d) { d.selected = d.uid == 20001 || d.uid == 20006; });
                          page->findChild<SearchField *>()->setText(QStringLiteral("unit"));
                      });
                      // The keyboard's row, once the rest of the account is in.
                      QTimer::singleShot(1600, &window, [] {
                          auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
                          if (!page)
                              return;
                          QListView *list = page->listView();
                          list->setFocus();
                          // Row 3 is the fourth row of the view's own model, the one on screen
                          // after the search, and not the fourth device of the account.
                          list->setCurrentIndex(list->model()->index(3, 0));
                      });
                  }});
    shots.append({QStringLiteral("devdetail.png"), [] {
                      Navigator::instance()->open(
                          QStringLiteral("/devdetail"),
                          {{QStringLiteral("iccid"), QStringLiteral("864731040002110")}});
                  }});
    shots.append({QStringLiteral("devgroups.png"), [] {
                      Navigator::instance()->open(QStringLiteral("/updateDevGroup"),
                                                  {{QStringLiteral("uid"), QStringLiteral("20001")}});
                  }});
    shots.append({QStringLiteral("grouplist.png"), at("en", false, "/grouplist")});
    shots.append({QStringLiteral("addgroup.png"), at("zh", true, "/addgroup")});
    // Plain rows: two members ticked from the keyboard, whose current row stays framed.
    shots.append({QStringLiteral("groupmember-ticks.png"), [&] {
                      Navigator::instance()->open(QStringLiteral("/member"),
                                                  {{QStringLiteral("gid"), QStringLiteral("501")},
                                                   {QStringLiteral("gname"), QStringLiteral("Patrol")}});
                      // The whole key sequence is sent in one step once the member list has had
                      // time to load.
                      QTimer::singleShot(900, &window, [] {
                          Page *page = Navigator::instance()->currentPage();
                          auto *field = page ? page->findChild<SearchField *>() : nullptr;
                          if (!field)
                              return;
                          // The keys start from the search field, as they would for someone who
                          // has just been typing there.
                          field->lineEdit()->setFocus();
                          // Two Downs lie between the Spaces, so the ticked rows have an unticked
                          // one between them, and the frame ends on the second ticked row.
                          for (const Qt::Key key :
                               {Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}) {
                              QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                              // The focused widget is asked for anew with every key, since a key
                              // can move the focus from the field into the list.
                              QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
                          }
                      });
                  }});
    shots.append({QStringLiteral("groupmember.png"), [&] {
                      // The keyboard of the shot before would frame a row here too.
                      if (QWidget *focused = QApplication::focusWidget())
                          focused->clearFocus();
                      Navigator::instance()->open(QStringLiteral("/member"),
                                                  {{QStringLiteral("gid"), QStringLiteral("501")},
                                                   {QStringLiteral("gname"), QStringLiteral("Patrol")}});
                      QTimer::singleShot(900, &window, [] { tapNamed(QStringLiteral("privil_setting")); });
                  }});
    // Continues on the member page the scene before opened. By then the sheet that scene left open
    // has been closed by the scene loop, so the tap reaches the page's own button.
    shots.append({QStringLiteral("icode.png"), [] { tapNamed(QStringLiteral("qrcode")); }});
    shots.append({QStringLiteral("membershare.png"), [&] {
                      for (auto *dialog : window.findChildren<ModalOverlay *>())
                          dialog->finish();
                      const QString code = QStringLiteral("PARTNER601AB");
                      // The share code is planted directly in the service's data, for group 601
                      // and ten minutes ahead of the service's own clock, which can differ from
                      // the computer's. The page below must be opened with the same code and
                      // group.
                      server.data().codes.append({code, 601, server.now().addSecs(600)});
                      Navigator::instance()->open(QStringLiteral("/membershare"),
                                                  {{QStringLiteral("gid"), QStringLiteral("601")},
                                                   {QStringLiteral("gname"), QStringLiteral("合作组")},
                                                   {QStringLiteral("token"), code}});
                  }});
    shots.append({QStringLiteral("adddevice.png"), [&] {
                      Navigator::instance()->reset(QStringLiteral("/adddevice"));
                      // The first number is entered twice in a row, so the scene also covers a
                      // repeated entry.
                      const QStringList imeis{"864731040030037", "864731040030037", "864731040030052"};
                      // Each round opens the dialog and answers it 200 ms later: at 400 and 600,
                      // 800 and 1000, then 1200 and 1400 ms. The gap lets a dialog appear before
                      // it is answered and be gone before the next one opens.
                      for (int i = 0; i < imeis.size(); ++i) {
                          QTimer::singleShot(400 + i * 400, &window,
                                             [] { tapNamed(QStringLiteral("fillImei")); });
                          // The number is copied into the step, because the list and the counter
                          // no longer exist when it runs.
                          QTimer::singleShot(600 + i * 400, &window,
                                             [&window, imei = imeis.at(i)] { answerInput(window, imei); });
                      }
                  }});
    // Each picker needs its own pair of steps, one to open it and one to answer it. Devices are
    // opened at 300 ms and answered at 900, groups at 1000 and 1600, and the text follows at 1700,
    // when the message page is current again.
    shots.append({QStringLiteral("sendmsg.png"), [&] {
                      Navigator::instance()->open(QStringLiteral("/sendmsg"));
                      QTimer::singleShot(300, &window, [] { tapNamed(QStringLiteral("seldevices")); });
                      QTimer::singleShot(900, &window, [] {
                          auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
                          if (page)
                              page->listModel()->changeAll([](POC_DEVICE &d) {
                                  d.selected = d.uid == 20001 || d.uid == 20004 || d.uid == 20013;
                              });
                          // At this moment the picker is still the current page, so this is the
                          // picker's ok. It hands the ticked devices back to the message page.
                          tapNamed(QStringLiteral("ok"));
                      });
                      QTimer::singleShot(1000, &window, [] { tapNamed(QStringLiteral("selgroups")); });
                      // Both groups are ticked and confirmed in a single step, which works because
                      // tapGroup runs the posted work of each tap.
                      QTimer::singleShot(1600, &window, [] {
                          tapGroup(501);
                          tapGroup(503);
                          tapNamed(QStringLiteral("ok"));
                      });
                      QTimer::singleShot(1700, &window, [] {
                          Page *page = Navigator::instance()->currentPage();
                          if (auto *field =
                                  page ? page->findChild<MyTextField *>(QStringLiteral("message")) : nullptr)
                              field->controller()->setText(
                                  QStringLiteral("Gate north closed 14:00–16:00, use the south gate.\n北门 "
                                                 "14:00–16:00 关闭，请走南门。"));
                          tapNamed(QStringLiteral("immediately"));
                      });
                  }});
    // Starts from the message page left by the scene before; the next scene in turn taps an entry
    // of the history this one opens.
    shots.append({QStringLiteral("msghistory.png"), [] { tapNamed(QStringLiteral("history")); }});
    shots.append({QStringLiteral("msgdetail.png"), [] { tapNamed(QStringLiteral("entry2")); }});
    // Messages written over several lines keep rows of one line.
    shots.append(
        {QStringLiteral("msghistory-lines.png"), [&] {
             // Builds one history entry in the form the service answers with. Start and end are
             // seconds since the epoch, while the insert time is text at a fixed offset of eight
             // hours, independent of this computer's zone. It lies a minute before the start: a
             // start of 60 gives 1970-01-01 08:00:00.
             const auto entry = [](int id, const char *msg, qint64 start, qint64 minutes) {
                 return Json{
                     {"id", id},
                     {"msg", msg},
                     {"insert_time", QDateTime::fromSecsSinceEpoch(start - 60, Qt::OffsetFromUTC, 8 * 3600)
                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         .toStdString()},
                     {"start_time", start},
                     {"end_time", start + minutes * 60}};
             };
             const qint64 now = QDateTime::currentSecsSinceEpoch();
             // Newest first. The first entry began ten minutes ago and lasts an hour, so it is
             // still running; the second began two hours ago and lasts exactly that long; the
             // third ended yesterday.
             const Json entries =
                 Json::array({entry(9101,
                                    "Gate north closed 14:00–16:00, use the south gate.\n北门 14:00–16:00 "
                                    "关闭，请走南门。",
                                    now - 600, 60),
                              entry(9100,
                                    "Shift change:\n1. Hand over the keys\n2. Log the mileage\n3. Radio "
                                    "check on channel 2",
                                    now - 7200, 120),
                              entry(9099, "Test message, please confirm.", now - 86400, 30)});
             // Replaces the service's answer to the history request. It has to be in place before
             // the sign-in below leads to the page that asks for it.
             server.setFault(QStringLiteral("getMsgHistory"),
                             {.body = QByteArray::fromStdString(
                                  Json{{"ret", 0}, {"result", entries}, {"page", 1}, {"pageIdx", 0}}.dump()),
                              .times = 1});
             at("en", false, "/msghistory")();
         }});
    // The map pages, their pickers answered as the operator would choose.
    LocCellLocationPage::deviceGapMs = 250;
    // The step is copied into the timer, so a temporary lambda may be passed. Steps that capture
    // by reference may refer to locals of main, which live until the event loop ends, but not to
    // locals of the scene's own function.
    const auto later = [&window](int ms, std::function<void()> step) {
        QTimer::singleShot(ms, &window, step);
    };
    // Closes the picker with the given answer, as if it had been chosen there. If the cell page
    // itself is still current, its picker never opened, and going back would leave the page the
    // picture is meant to show.
    const auto answerPicker = [](const QVariant &answer) {
        if (Navigator::instance()->currentPage()->request().route() != u"/cellloc")
            Navigator::instance()->back(answer);
    };
    // Fills in only uid and name; all other fields keep their defaults. The names are read as
    // UTF-8 because some are Chinese.
    const auto devices = [](const QList<QPair<int, const char *>> &list) {
        QList<POC_DEVICE> picked;
        for (const auto &[uid, name] : list) {
            POC_DEVICE device;
            device.uid = uid;
            device.name = QString::fromUtf8(name);
            picked.append(device);
        }
        return QVariant::fromValue(picked);
    };
    shots.append({QStringLiteral("cellloc.png"),
                  [&] {
                      at("zh", true, "/cellloc")();
                      // The picker is opened once the sign-in has led to the page, and answered
                      // 400 ms later. From then until the picture, 2300 ms remain for the group's
                      // devices.
                      later(1500, [] { tapNamed(QStringLiteral("sel_group")); });
                      later(1900, [&] {
                          GROUP patrol;
                          // Only the id is set; the group's name and other fields stay at their
                          // defaults.
                          patrol.gid = 501;
                          answerPicker(QVariant::fromValue(QList<GROUP>{patrol}));
                      });
                  },
                  4200});
    // Ages of every kind: live devices, one whose fix is four minutes old, one that went offline
    // hours ago and one without GPS service.
    shots.append(
        {QStringLiteral("gpsloc.png"),
         [&] {
             LocGpsLocationPage::deviceGapMs = 250;
             // 250 seconds are four minutes and ten seconds, so the fix still reads as four
             // minutes old when the picture is taken a few seconds later.
             const qint64 stale = QDateTime::currentSecsSinceEpoch() - 250;
             // Stands in for the live file of device 20016, with the time in front as seconds
             // since the epoch. It is set before the map page opens, so the first reading already
             // has the old time.
             server.setFault(
                 QStringLiteral("/gps/20016/live.txt"),
                 {.body = QStringLiteral("%1:LAT=22.543810,LNG=113.938420,SPD=0,SAT=7").arg(stale).toUtf8()});
             at("en", false, "/gps")();
             later(1500, [] { tapNamed(QStringLiteral("sel_device")); });
             later(1900, [&] {
                 // With 250 ms between devices, five of them take a little over a second, well
                 // within the 3100 ms left before the picture.
                 answerPicker(devices({{20008, "巡逻车 5"},
                                       {20006, "Unit 9"},
                                       {20016, "Dock 2"},
                                       {20002, "巡逻车 3"},
                                       {20010, "Forklift 7"}}));
             });
         },
         5000});
    // Drawn in Chinese, then switched to English through the settings opened over it.
    shots.append(
        {QStringLiteral("gpstrack.png"),
         [&] {
             // The interface is Chinese but the account keeps its seeded name and language,
             // because the scene ends in English.
             at("zh", false, "/track")();
             // From here every step is timed from the start of the scene, and each sheet gets 400
             // to 600 ms to open before it is answered.
             later(1500, [] { tapNamed(QStringLiteral("device")); });
             later(1900, [&] { answerPicker(devices({{20008, "巡逻车 5"}})); });
             later(2300, [] { tapNamed(QStringLiteral("date")); });
             // Yesterday, whose morning has passed whatever the hour the shot is taken.
             later(2900, [&window] {
                 for (auto *sheet : window.findChildren<ModalOverlay *>(QStringLiteral("dateSheet"))) {
                     auto *wheel = sheet->findChild<WheelPicker *>(QStringLiteral("dateWheel"));
                     // Moves one entry back from where the sheet opens; the choice counts only
                     // once the sheet's ok is tapped.
                     wheel->setCurrentIndex(wheel->currentIndex() - 1);
                     tap(sheet->findChild<QWidget *>(QStringLiteral("pickerOk")));
                 }
             });
             // Twenty minutes of the morning's drive, with its figures on the status line.
             for (const auto &[step, button, minute] :
                  {std::tuple(0, "start", 0), std::tuple(1, "end", 20)}) {
                 later(3500 + step * 1000, [button] { tapNamed(QLatin1String(button)); });
                 later(3900 + step * 1000, [&window, minute] {
                     for (auto *sheet : window.findChildren<ModalOverlay *>(QStringLiteral("timeSheet"))) {
                         // The first sheet may still exist, hidden, when the second is answered.
                         // Skipping it keeps the end time from being written into the wrong sheet.
                         if (!sheet->isVisible())
                             continue;
                         sheet->findChild<WheelPicker *>(QStringLiteral("hourWheel"))->setCurrentIndex(8);
                         sheet->findChild<WheelPicker *>(QStringLiteral("minuteWheel"))
                             ->setCurrentIndex(minute);
                         tap(sheet->findChild<QWidget *>(QStringLiteral("pickerOk")));
                     }
                 });
             }
             // Opened on top of the track page, which stays below with its drawn track, so that
             // the step back at 7900 ms returns to it in the new language.
             later(6000, [] { Navigator::instance()->open(QStringLiteral("/setting")); });
             later(6500, [] { tapNamed(QStringLiteral("switchlang")); });
             later(7000, [&window] {
                 for (auto *box : window.findChildren<QWidget *>(QStringLiteral("en"))) {
                     if (box->isVisible())
                         tap(box);
                 }
             });
             later(7400, [&window] {
                 for (auto *confirm : window.findChildren<QWidget *>(QStringLiteral("confirm"))) {
                     if (confirm->isVisible())
                         tap(confirm);
                 }
             });
             later(7900, [] { Navigator::instance()->back(); });
         },
         9500});
    shots.append({QStringLiteral("recordlist.png"),
                  [&] {
                      at("en", false, "/recordlist")();
                      later(1500, [] { tapNamed(QStringLiteral("date")); });
                      // The picker is confirmed as it opens, which accepts the date it proposes.
                      later(2000, [&window] {
                          for (auto *picker :
                               window.findChildren<ModalOverlay *>(QStringLiteral("dateTimePicker")))
                              tap(picker->findChild<QWidget *>(QStringLiteral("ok")));
                      });
                  },
                  3500});
    // A minute of group 501's talk, three of its members in turns of different lengths with pauses
    // between, played from 24 s on.
    server.addPathHandler(QStringLiteral("/rec/"), [](const Sim::Request &, Sim::Exchange exchange) {
        struct Turn
        {
            quint32 uid;
            // Length in blocks, five to the second. Each length in the table is a multiple of
            // five, so a turn lasts whole seconds.
            int blocks;
            quint32 pauseAfter; // seconds
        };
        // The blocks add up to 300, which at five a second is the minute of talk. With the pauses
        // between, the turns are spread over 249 seconds.
        static const Turn turns[] = {{20001, 30, 5},  {20007, 20, 1},  {20001, 15, 40}, {20008, 45, 8},
                                     {20007, 25, 2},  {20001, 10, 90}, {20008, 35, 4},  {20001, 20, 6},
                                     {20007, 50, 30}, {20008, 25, 3},  {20001, 25, 0}};
        QList<RecordingFile::Speech> blocks;
        // The recording begins an hour before the request, so its times are always recent and
        // already past.
        quint32 time = quint32(QDateTime::currentSecsSinceEpoch() - 3600);
        for (const Turn &turn : turns) {
            // Every five blocks share one second, as k / 5 rounds down. The first turn's 30 blocks
            // cover seconds 0 to 5; with its pause of 5, the next speaker begins at second 11.
            for (int k = 0; k < turn.blocks; ++k)
                blocks.append({turn.uid, time + quint32(k / 5)});
            time += quint32(turn.blocks / 5) + turn.pauseAfter;
        }
        // The file is built with as many blocks as were listed, and the callback looks up speaker
        // and time by block number, so the two must agree. It holds its own copy of the list.
        exchange.reply(200,
                       RecordingFile(int(blocks.size()))
                           .speakers([blocks](int block) { return blocks.at(block); })
                           .bytes(),
                       "application/octet-stream");
    });
    shots.append(
        {QStringLiteral("playback.png"),
         [&] {
             REC_ITEM item;
             item.gid = 501;
             item.name = QStringLiteral("Patrol");
             item.date = QDate::currentDate().toString(Qt::ISODate);
             // Points at the handler registered above, which answers any path under /rec/ with the
             // same recording, so the file name is free.
             item.dlurl = server.origin() + QStringLiteral("/rec/501.krec");
             at("en", false, "/home")();
             // Waits until the sign-in has reset the pages to home, which would otherwise remove a
             // playback page opened sooner. The item is copied, as the scene's function has
             // returned by then.
             later(800, [item] {
                 Navigator::instance()->open(QStringLiteral("/playback"), {}, QVariant::fromValue(item));
             });
             later(2500, [] {
                 Page *page = Navigator::instance()->currentPage();
                 if (auto *slider = page ? page->findChild<QSlider *>(QStringLiteral("slider")) : nullptr) {
                     // Pressing, moving and releasing makes the slider send the signals of a real
                     // drag; setting the value alone would not. At 24 s, with five blocks a
                     // second, playback stands at block 120, inside the fifth turn.
                     slider->setSliderDown(true);
                     slider->setSliderPosition(24000);
                     slider->setSliderDown(false);
                 }
             });
         },
         4200});
    // The login page's remembered accounts, a day and a night account, opened from the chevron.
    shots.append({QStringLiteral("login-accounts.png"),
                  [&] {
                      language("en");
                      const RememberedAccounts accounts;
                      accounts.saveLogin(QString::fromLatin1(Sim::partnerEmail), QString(),
                                         QStringLiteral("Night Desk"), &window);
                      accounts.saveLogin(QString::fromLatin1(Sim::demoEmail), QString(),
                                         QStringLiteral("Day Desk"), &window);
                      // The page is shown after both accounts have been handed over for saving, so
                      // its list can include them. The drop-down is then opened at 1200 ms.
                      later(300, [] { Navigator::instance()->reset(QStringLiteral("/login")); });
                      later(1200, [] { tapNamed(QStringLiteral("rememberedAccounts")); });
                  },
                  2500});
    // A refresh that saw a unit go offline and another renamed; the refresh's clock is moved on a
    // minute so the pass is due at once.
    const auto liveSeen = [&server, later] {
        // Checks for a due refresh ten times a second, so the moved clock is noticed quickly.
        LiveRefresh::heartbeatMs = 100;
        // Static, so the clock function below can use it without a capture. It is never set back:
        // the second live scene adds another minute to the first, and the clock stays ahead for
        // all scenes after.
        static qint64 ahead = 0;
        LiveClock::setForTesting([] { return QDateTime::currentDateTime().addSecs(ahead); });
        // The devices change and the clock moves in the same step, after the page has loaded the
        // old state, so it is the refresh that brings the change to the screen.
        later(1200, [&server] {
            server.data().device(20001)->online = false;
            server.data().device(20003)->online = false;
            ahead += 60;
        });
    };
    shots.append({QStringLiteral("live-devicelist.png"),
                  [&, liveSeen] {
                      at("en", false, "/devicelist")();
                      liveSeen();
                  },
                  3500});
    shots.append({QStringLiteral("live-devdetail.png"),
                  [&, liveSeen] {
                      // Restores the service's data first, because the scene before has already
                      // switched these devices off and the change would have nothing to show.
                      server.loadSeed();
                      at("en", false, "/home")();
                      later(800, [] {
                          Navigator::instance()->open(
                              QStringLiteral("/devdetail"),
                              {{QStringLiteral("iccid"), QStringLiteral("864731040001005")}});
                      });
                      // The change inside comes 1200 ms after this step, at 2800 ms, when the
                      // detail page opened at 800 has long been filled.
                      later(1600, liveSeen);
                  },
                  4500});
    // A message sent two minutes ago: two targets confirmed, one offline, one that never confirms.
    shots.append({QStringLiteral("live-msghistory.png"),
                  [&] {
                      language("en");
                      signInAndShow(server, false, QStringLiteral("/home"));
                      later(400, [&] {
                          MessageCalls::sendText(
                              QStringLiteral("Radio check on channel 2, confirm please."), QString(),
                              QStringLiteral("60"), {20001, 20002, 20003, 20008}, {}, &window,
                              [&](const Answer<MessageCalls::SentText> &) {
                                  // Moves the service's clock on by two minutes once the message
                                  // is sent and before the history is opened, so the page's first
                                  // request already sees the later state.
                                  server.advance(2 * 60);
                                  Navigator::instance()->open(QStringLiteral("/msghistory"));
                              });
                      });
                  },
                  3000});
    shots.append({QStringLiteral("live-msgdetail.png"), [] { tapNamed(QStringLiteral("entry0")); }});
    shots.append({QStringLiteral("alerts.png"), [&] {
                      at("en", false, "/home")();
                      // The alerts are raised after the sign-in and before their page opens at
                      // 1000 ms, so the page finds them all at once.
                      later(800, [] { alertScene(); });
                      later(1000, [] { Navigator::instance()->open(QStringLiteral("/alerts")); });
                  }});
    // The live map moved to a window of its own, with the main window gone on to the device list:
    // the two screens side by side.
    shots.append(
        {QStringLiteral("second-screen.png"),
         [&] {
             LocGpsLocationPage::deviceGapMs = 100;
             at("en", false, "/gps")();
             later(1500, [] { tapNamed(QStringLiteral("sel_device")); });
             later(1900, [&] {
                 answerPicker(devices({{20008, "巡逻车 5"}, {20006, "Unit 9"}, {20010, "Forklift 7"}}));
             });
             later(2600, [] { tapNamed(QStringLiteral("open_map_window")); });
             // Replaces the map page in the main window, after the map has had 600 ms to move to
             // its own window.
             later(3200, [] { Navigator::instance()->replace(QStringLiteral("/devicelist")); });
         },
         7000,
         [&window] {
             const QList<MapWindow *> maps = MapWindow::openWindows();
             const QPixmap main = withPopups(window);
             // If the map window did not open, the main window's picture is used alone.
             if (maps.isEmpty())
                 return main;
             const QPixmap map = maps.constFirst()->grab();
             constexpr int gap = 24;
             // Leaves a margin of 24 around and between the two. At scale 1, windows of 1000 by
             // 700 and 800 by 600 give a picture of 1872 by 748.
             QPixmap desk(main.width() + gap * 3 + map.width(), qMax(main.height(), map.height()) + gap * 2);
             desk.fill(QColor(0xFF2B2F36));
             QPainter painter(&desk);
             painter.drawPixmap(gap, gap, main);
             painter.drawPixmap(main.width() + gap * 2, gap, map);
             // Painting has to end before the pixmap is handed on, as a pixmap should not be
             // copied with a painter active on it.
             painter.end();
             // Closed only after the map has been grabbed, and before the next scene, so that no
             // extra window stays open.
             MapWindow::closeAll();
             return desk;
         }});
    // The device list's Export sheet: CSV, PDF and Print.
    shots.append({QStringLiteral("export-sheet.png"), [&] {
                      at("en", false, "/devicelist")();
                      later(1500, [] { tapNamed(QStringLiteral("exportList")); });
                  }});
    // The first page of the device list's PDF report, as a PDF reader draws it.
    shots.append({QStringLiteral("export-pdf.png"), [&] { at("en", false, "/devicelist")(); }, 2200,
                  [&window] {
                      // The report is made here and not in setUp, since it needs the devices the
                      // page has loaded during the wait.
                      auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
                      // The folder and its files vanish when this function returns. The picture is
                      // read into memory before that.
                      QTemporaryDir folder;
                      if (!page || !folder.isValid())
                          return window.grab();
                      const QString pdf = folder.filePath(QStringLiteral("devices.pdf"));
                      const Report::Sheet sheet{Messages::tr(QStringLiteral("devlist")),
                                                Messages::tr(QStringLiteral("export_exported_at"))
                                                    .arg(QDateTime::currentDateTime().toString(
                                                             QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                                         CsvExport::zoned(QString(), QDateTime::currentDateTime())),
                                                CsvExport::devices(page->listModel()->devices())};
                      // A true result means the report was not written, and the window is taken
                      // instead.
                      if (Report::savePdf(pdf, sheet))
                          return window.grab();
                      // Blocks until the tool has finished, so its output can be read on the next
                      // line. With -singlefile the first page is written as page.png, without a
                      // page number in the name.
                      QProcess::execute(QStringLiteral("pdftoppm"),
                                        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                         folder.filePath(QStringLiteral("page"))});
                      QPixmap picture(folder.filePath(QStringLiteral("page.png")));
                      // Null covers a tool that is not installed as well as one that failed, since
                      // neither leaves a readable file.
                      return picture.isNull() ? window.grab() : picture;
                  }});
    // My Devices in selection mode: seven ticked by a click and a Shift-click, restarted one after
    // another; the offline ones failed with the service's words.
    shots.append({QStringLiteral("selection.png"),
                  [&] {
                      at("en", false, "/devicelist")();
                      later(1200, [] { tapNamed(QStringLiteral("selectMode")); });
                      // The plain click sets the start of the range and the Shift-click its end:
                      // positions 1 to 7 make the seven devices.
                      later(1500, [] { tapDeviceRow(1, false); });
                      later(1700, [] { tapDeviceRow(7, true); });
                      later(1900, [] { tapNamed(QStringLiteral("restartSelected")); });
                      later(2300, [&window] { confirmDialog(window); });
                  },
                  5000});
    // The same run stopped part-way: the progress line and Stop while the commands go out.
    shots.append({QStringLiteral("selection-running.png"),
                  [&] {
                      // Set here and not earlier, because the scene loop resets it to 50 just
                      // before each scene. Positions 0 to 11 are twelve devices, and at 1500 ms
                      // apart they need far longer than the 3900 ms between confirming and the
                      // picture.
                      BatchRun::gapMs = 1500;
                      at("en", false, "/devicelist")();
                      later(1200, [] { tapNamed(QStringLiteral("selectMode")); });
                      later(1500, [] { tapDeviceRow(0, false); });
                      later(1700, [] { tapDeviceRow(11, true); });
                      later(1900, [] { tapNamed(QStringLiteral("powerOffSelected")); });
                      later(2300, [&window] { confirmDialog(window); });
                  },
                  6200,
                  [&window] {
                      // Taken before Stop is tapped, so that the picture still shows the run
                      // going.
                      const QPixmap running = withPopups(window);
                      // Stopped once taken, so the next scene's sign-in ends no run.
                      tapNamed(QStringLiteral("batchStop"));
                      return running;
                  }});
    // Every key of the console, over the home page, in both languages.
    for (const char *code : {"en", "zh"}) {
        // The code is captured by copy because the loop variable changes, while the helpers and
        // the window are locals of main and can be referred to.
        shots.append({QStringLiteral("shortcuts-%1.png").arg(QLatin1String(code)), [&, code] {
                          at(code, false, "/home")();
                          later(800,
                                [&window] { ShortcutsOverview::open(&window, SideMenu::destinationKeys()); });
                      }});
    }
    // Last, as it leaves the window at its smallest.
    shots.append({QStringLiteral("minimum.png"), [&] {
                      window.resize(window.minimumSize());
                      language("en");
                      signInAndShow(server, false, QStringLiteral("/devicelist"));
                  }});

    // Named pictures alone, when any are named after the folder.
    const QStringList only = arguments.mid(2);
    // The pictures keep the order of the list whatever order they are named in. A name that
    // matches nothing is ignored, and if none matches the loop below ends at once.
    if (!only.isEmpty())
        shots.removeIf([&only](const Shot &shot) { return !only.contains(shot.file); });

    // Each screen gets time to fade in before it is taken.
    int index = 0;
    // Each pass saves the scene started by the pass before and starts the next one. With two
    // scenes it runs three times: the first only starts scene 0, the second saves it and starts
    // scene 1, the third saves that and quits.
    std::function<void()> next = [&] {
        if (index > 0) {
            const Shot &taken = shots.at(index - 1);
            (taken.capture ? taken.capture() : withPopups(window)).save(out + u'/' + fileName(taken.file));
        }
        // quit only tells the event loop to end, so the return is needed to keep the code below
        // from reading past the list.
        if (index == shots.size()) {
            app.quit();
            return;
        }
        // Nothing a scene left open (a sheet, a dialog, a toast, a run of commands) shows in the next.
        for (ModalOverlay *overlay : window.findChildren<ModalOverlay *>())
            overlay->finish();
        Toast::hide();
        // Undoes the slow pace of the running-selection scene. It comes before setUp so that a
        // scene can still choose its own.
        BatchRun::gapMs = 50;
        shots.at(index).setUp();
        // The index moves on only after the wait has been read, so the next pass finds this scene
        // at index - 1. The timer takes a copy of the function, whose references stay valid while
        // main is in exec.
        QTimer::singleShot(shots.at(index++).waitMs, &window, next);
    };
    // The first pass also goes through a timer, so it runs inside the event loop, which the
    // sign-ins and page changes depend on.
    QTimer::singleShot(300, &window, next);
    return app.exec();
}
