/*
 * Drives the modal dialogs and toasts through simulated mouse and keyboard input and checks what
 * they hand back. Before each test, and each row of a test with data, a new host window is shown
 * and registered with AppWindow, and a plain object is made to act as the asking page. A test
 * opens a dialog through Common, finds its overlay by object name under the host, acts on it, then
 * compares the number of answers and the last one. An empty optional means that the dialog was
 * dismissed without an answer, which is distinct from Cancel's 0 and from empty text. The toast
 * tests look for their widgets under the same host, so that window has to outlive whatever is
 * shown in it.
 */
#include "appwindow.h"
#include "common.h"
#include "hands.h"
#include "onscreen.h"
#include "toast.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"
#include "ui/roundedpanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Hands::click;

// What a dialog handed back: how often, and the last value.
template <typename T> struct Outcome
{
    int calls = 0;
    // Empty both before the first call and after a dismissal, so a test has to check calls as well
    // to tell the two apart.
    std::optional<T> value;

    std::function<void(std::optional<T>)> recorder()
    {
        // The callback keeps a pointer to this Outcome, which must therefore stay where it is
        // until the dialog can no longer answer. A second answer overwrites the first value; only
        // calls gives it away.
        return [this](std::optional<T> result) {
            ++calls;
            value = std::move(result);
        };
    }
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;
    // Stands in for the page that asks.
    std::unique_ptr<QObject> m_page;

    // The tests take a null result as the sign that the dialog of that name has closed.
    ModalOverlay *dialog(const char *name) const { return OnScreen::dialog(*m_host, name); }

    // The point is in the overlay's own coordinates, close to its top left corner, so it counts as
    // outside only while the dialog's content does not reach that corner.
    static void clickOutside(ModalOverlay *overlay) { Hands::click(overlay, QPoint(5, 5)); }

    QStringList visibleToasts() const { return OnScreen::visibleToasts(*m_host); }

private Q_SLOTS:
    void init()
    {
        m_host = std::make_unique<QWidget>();
        // Later checks depend on this size: the toast's expected centre is computed from the width
        // of 1440.
        m_host->resize(1440, 850);
        m_host->show();
        // Keyboard focus goes to widgets of the active window only, so the tests that send keys
        // need this wait. If it fails, Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        AppWindow::setHost(m_host.get());
        m_page = std::make_unique<QObject>();
    }

    void cleanup()
    {
        // The toast is taken down while its window still exists. Deleting the host afterwards also
        // deletes the widgets that the tests parented to it and any dialog left open.
        Toast::hide();
        m_page.reset();
        m_host.reset();
    }

    void confirmResults_data()
    {
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<std::optional<int>>("expected");
        // The first column is either the object name of the button to click or one of the words
        // "outside" and "escape". Cancel is an answer of its own, 0, while the last two rows
        // expect an empty optional.
        QTest::newRow("confirm button") << "confirm" << std::optional<int>(1);
        QTest::newRow("cancel button") << "cancel" << std::optional<int>(0);
        QTest::newRow("click outside") << "outside" << std::optional<int>();
        QTest::newRow("Escape key") << "escape" << std::optional<int>();
    }

    void confirmResults()
    {
        QFETCH(QString, closedBy);
        QFETCH(std::optional<int>, expected);
        Outcome<int> outcome;
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Delete the device?"), 2, {},
                                  outcome.recorder());
        ModalOverlay *overlay = dialog("confirmDialog");
        QVERIFY(overlay);

        if (closedBy == QLatin1String("outside"))
            clickOutside(overlay);
        else if (closedBy == QLatin1String("escape"))
            Hands::key(Qt::Key_Escape);
        else
            click(overlay->findChild<MyButton *>(closedBy));

        // Nothing waits between the input and this check, so the answer must arrive while the
        // input is being handled. Exactly one call also rules out a dialog that answers once for
        // the button and again for closing.
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.value, expected);
        QVERIFY(!dialog("confirmDialog"));
    }

    // Return presses the dialog's default button from the start: the confirming one, or Cancel where
    // the action cannot be undone. The keyboard starts on it, so the user sees which one it is.
    void returnPressesTheDefaultButton_data()
    {
        QTest::addColumn<QString>("dialog");
        // Holds an object name for the confirm dialogs, but the value of the expected button for
        // those with several buttons; the test turns the latter into a title.
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("confirm") << "confirm"
                                 << "confirm" << QVariant(1);
        QTest::newRow("confirm, destructive") << "destructive"
                                              << "cancel" << QVariant(0);
        QTest::newRow("several buttons: the last") << "buttons"
                                                   << "keep" << QVariant(QStringLiteral("keep"));
        QTest::newRow("several buttons: the marked one") << "marked"
                                                         << "over" << QVariant(QStringLiteral("over"));
    }

    void returnPressesTheDefaultButton()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, focused);
        QFETCH(QVariant, result);
        std::optional<QVariant> got;
        int calls = 0;
        // Brings both kinds of dialog to one result type, so that a single comparison at the end
        // serves all rows.
        const auto record = [&](std::optional<QVariant> value) {
            ++calls;
            got = value;
        };
        if (dialog == u"confirm" || dialog == u"destructive") {
            Common::ConfirmOptions options;
            options.destructive = dialog == u"destructive";
            Common::showConfirmDialog(m_page.get(), QStringLiteral("Go on?"), 2, options,
                                      [&](std::optional<int> value) {
                                          // An empty answer has to stay an empty optional. Wrapped
                                          // in a QVariant it would count as a value, and a
                                          // dismissal would look like an answer.
                                          record(value ? std::optional<QVariant>(*value) : std::nullopt);
                                      });
        } else {
            // The last member marks the default button. In the "marked" row it is true for this
            // first button, so Return yields "over"; in the "buttons" row no button is marked and
            // the last one, "Keep both", is the default.
            Common::DialogButton overwrite{QStringLiteral("Overwrite"), {}, {}, {}, QStringLiteral("over"),
                                           dialog == u"marked"};
            Common::DialogButton keep{QStringLiteral("Keep both"), {}, {}, {}, QStringLiteral("keep")};
            Common::showConfirmDialogMultiButtons(m_page.get(), QStringLiteral("The file exists"),
                                                  {overwrite, keep}, QString(), record);
        }
        QWidget *start = Hands::focused();
        QVERIFY(start);
        const QString expectedFocus = focused == u"over"   ? QStringLiteral("Overwrite")
                                      : focused == u"keep" ? QStringLiteral("Keep both")
                                                           : QString();
        // "confirm" and "cancel" leave expectedFocus empty and are checked by object name; "over"
        // and "keep" are checked by the title on the button.
        if (expectedFocus.isEmpty()) {
            QCOMPARE(start->objectName(), focused);
        } else {
            auto *button = qobject_cast<MyButton *>(start);
            QVERIFY2(button, qPrintable(OnScreen::controlName(start)));
            QCOMPARE(button->title(), expectedFocus);
        }
        // No click or Tab comes before this key, so it meets the focus just as the dialog set it
        // on opening.
        Hands::key(Qt::Key_Return);
        QCOMPARE(calls, 1);
        QCOMPARE(got, std::optional<QVariant>(result));
    }

    // Return on a page's button opens its dialog; the same key stroke does not also answer it.
    void theKeyThatOpensADialogDoesNotAnswerIt()
    {
        int calls = 0;
        auto *open = new QPushButton(QStringLiteral("Delete"), m_host.get());
        open->setGeometry(40, 40, 120, 40);
        open->show();
        // The dialog opens on pressed, not on clicked, so the release that belongs to the same
        // stroke comes when the dialog is already up. That is the moment at which it could be
        // answered by mistake.
        connect(open, &QPushButton::pressed, this, [&] {
            Common::showConfirmDialog(m_page.get(), QStringLiteral("Delete?"), 0, {},
                                      [&](std::optional<int>) { ++calls; });
        });
        Hands::click(open);
        QVERIFY(dialog("confirmDialog"));
        Hands::click(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("cancel")));
        QCOMPARE(calls, 1);
        // From the keyboard: Space presses on release, as buttons do.
        Hands::click(open);
        Hands::click(dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("cancel")));
        QCOMPARE(calls, 2);
        QWidget *onPage = open;
        // At least one Tab is sent before focus is looked at; the loop then goes on until the
        // page's button has it. The test for a failure keeps the loop from running on after a
        // failed check.
        Hands::key(Qt::Key_Tab);
        while (Hands::focused() != onPage && !QTest::currentTestFailed())
            Hands::key(Qt::Key_Tab);
        // A QPushButton emits pressed when Space goes down, so the dialog is open before the key
        // comes up. The count staying at 2 shows that the release was not taken as an answer.
        Hands::key(Qt::Key_Space);
        QVERIFY(dialog("confirmDialog"));
        QCOMPARE(calls, 2);
    }

    void confirmWithoutCancelOrBarrierOnlyConfirms()
    {
        Outcome<int> outcome;
        Common::ConfirmOptions options;
        options.barrierDismissible = false;
        options.showCancelButton = false;
        options.okText = QStringLiteral("OK");
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Saved"), 1, options, outcome.recorder());
        ModalOverlay *overlay = dialog("confirmDialog");

        // Without the cancel button only one MyButton may exist at all; a hidden one would be
        // counted too.
        QCOMPARE(overlay->findChildren<MyButton *>().size(), 1);
        // Both ways of dismissing are tried first, and the dialog must remain visible with no
        // answer recorded. Only then does the confirm button end it with 1.
        clickOutside(overlay);
        Hands::key(Qt::Key_Escape);
        QVERIFY(overlay->isVisible());
        QCOMPARE(outcome.calls, 0);

        auto *confirm = overlay->findChild<MyButton *>(QStringLiteral("confirm"));
        QCOMPARE(confirm->title(), QStringLiteral("OK"));
        click(confirm);
        QCOMPARE(outcome.value, std::optional<int>(1));
    }

    void confirmIcon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("asset");
        QTest::newRow("negative: none") << -1 << "";
        QTest::newRow("0: warning") << 0 << ":/images/warning.png";
        QTest::newRow("1: checked") << 1 << ":/images/checked.png";
        QTest::newRow("2: question") << 2 << ":/images/question.png";
        QTest::newRow("3: error") << 3 << ":/images/error.png";
        // 5 has no picture of its own here and gets the same one as 0.
        QTest::newRow("5: warning") << 5 << ":/images/warning.png";
    }

    void confirmIcon()
    {
        QFETCH(int, kind);
        QFETCH(QString, asset);
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Message"), kind, {}, {});
        auto *icon = dialog("confirmDialog")->findChild<QLabel *>(QStringLiteral("icon"));
        // With a negative kind there is no icon label, which is read as an empty string. QString
        // compares null and empty as equal, so this matches the row's "".
        QCOMPARE(icon ? icon->property("asset").toString() : QString(), asset);
    }

    void confirmShowsTheChildUnderTheMessage()
    {
        // Created without a parent: the dialog takes it into its own widget tree, as the ancestor
        // check below confirms, and it is then deleted along with that tree.
        auto *languages = new QLabel(QStringLiteral("English / 中文"));
        Common::ConfirmOptions options;
        options.child = languages;
        options.ext = QStringLiteral("Takes effect at once");
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Switch language?"), -1, options, {});
        ModalOverlay *overlay = dialog("confirmDialog");

        QVERIFY(overlay->isAncestorOf(languages));
        QVERIFY(languages->isVisible());
        auto *message = overlay->findChild<QLabel *>(QStringLiteral("message"));
        auto *ext = overlay->findChild<QLabel *>(QStringLiteral("ext"));
        // y() is relative to the parent widget, so these comparisons mean something only while
        // message, child and ext share one container.
        QVERIFY(languages->y() > message->y());
        QVERIFY(ext->y() > languages->y());
        QVERIFY(!overlay->findChild<QLabel *>(QStringLiteral("icon")));
    }

    void aResultAfterThePageIsGoneIsDropped()
    {
        Outcome<int> outcome;
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Delete?"), 0, {}, outcome.recorder());
        // The click below may close the dialog and delete it, so the pointer has to turn null by
        // itself for the last check.
        QPointer<ModalOverlay> overlay = dialog("confirmDialog");
        // The dialog lives under the host, not under the page, so it is still there to be clicked.
        // The page object only decides whether the answer is delivered.
        m_page.reset();
        click(overlay->findChild<MyButton *>(QStringLiteral("confirm")));
        QCOMPARE(outcome.calls, 0);
        QVERIFY(!overlay || !overlay->isVisible());
    }

    void dialogsWithoutAWindowAnswerNothingLater()
    {
        AppWindow::setHost(nullptr);
        Outcome<int> outcome;
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Delete?"), 0, {}, outcome.recorder());
        // The callback must not run inside the call that asked, even with no window to show a
        // dialog in. The count is still 0 here and becomes 1 once QTRY_COMPARE lets the event loop
        // run, with an empty optional as the answer.
        QCOMPARE(outcome.calls, 0);
        QTRY_COMPARE(outcome.calls, 1);
        QCOMPARE(outcome.value, std::optional<int>());
    }

    void inputResults_data()
    {
        QTest::addColumn<std::optional<QString>>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        // Three spaces are trimmed to "", which is still a value: the user agreed to an empty
        // text. The cancel row types "Unit 7" and yet expects no value at all.
        QTest::newRow("only spaces, OK: empty text, not nothing") << none << "   "
                                                                  << "ok" << std::optional<QString>("");
        QTest::newRow("Return submits the trimmed text") << none << "  Unit 7 "
                                                         << "return" << std::optional<QString>("Unit 7");
        QTest::newRow("initial value kept") << std::optional<QString>("Unit 1") << ""
                                            << "ok" << std::optional<QString>("Unit 1");
        QTest::newRow("cancel: nothing") << none << "Unit 7"
                                         << "cancel" << none;
        QTest::newRow("click outside: nothing") << none << "Unit 7"
                                                << "outside" << none;
    }

    void inputResults()
    {
        QFETCH(std::optional<QString>, initial);
        QFETCH(QString, typed);
        QFETCH(QString, closedBy);
        QFETCH(std::optional<QString>, expected);
        Outcome<QString> outcome;
        Common::InputOptions options;
        options.value = initial;
        options.maxLength = 32;
        Common::showInputDialog(m_page.get(), QStringLiteral("Device name"), options, outcome.recorder());
        ModalOverlay *overlay = dialog("inputDialog");
        auto *field = overlay->findChild<QLineEdit *>();
        // The text typed next is sent without naming a widget, so the field must have the focus
        // from the start.
        QCOMPARE(QApplication::focusWidget(), field);

        Hands::type(typed);
        if (closedBy == QLatin1String("return"))
            Hands::key(Qt::Key_Return);
        else if (closedBy == QLatin1String("outside"))
            clickOutside(overlay);
        else
            click(overlay->findChild<MyButton *>(closedBy));

        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.value, expected);
        QVERIFY(!dialog("inputDialog"));
    }

    void actionSheet()
    {
        QStringList events;
        ModalOverlay *overlay = nullptr;
        auto record = [&](const QString &event) {
            // The suffix turns the order of steps into something the test can compare: were the
            // sheet still visible when a callback runs, the event would read "delete (sheet
            // shown)" and the list below would not match. The pointer is set only after the sheet
            // is opened, so no callback may run before that.
            events.append(event + (overlay->isVisible() ? QStringLiteral(" (sheet shown)") : QString()));
        };
        Common::showConfirmDialogX(
            m_page.get(), QStringLiteral("Device"), {QStringLiteral("Rename"), QStringLiteral("Delete")},
            {[&] { record(QStringLiteral("rename")); }, [&] { record(QStringLiteral("delete")); }},
            [&] { record(QStringLiteral("done")); });
        overlay = dialog("actionSheet");
        QVERIFY(overlay);

        auto *first = overlay->findChild<MyListTitle *>(QStringLiteral("item0"));
        auto *second = overlay->findChild<MyListTitle *>(QStringLiteral("item1"));
        QCOMPARE(first->findChild<QLabel *>()->palette().color(QPalette::WindowText), QColor(0xFF2196F3));
        QCOMPARE(second->findChild<QLabel *>()->palette().color(QPalette::WindowText), QColor(0xFFF44336));
        // One grey line between the rows, none under the last one.
        QCOMPARE(second->geometry().top(), first->geometry().bottom() + 2);
        // QRect::bottom() is top plus height minus 1, so a row flush with its parent's end has
        // bottom height() - 1. By the same count, bottom() + 2 above leaves one pixel free: a
        // first row at 0 with height 50 has bottom 49, the line is at 50 and the second row starts
        // at 51.
        QCOMPARE(second->geometry().bottom(), second->parentWidget()->height() - 1);
        // It rises from the bottom edge of the window.
        QTRY_COMPARE(overlay->content()->geometry().bottom(), m_host->height() - 1);

        click(second);
        // The row's own callback comes first, then the closing one, each once and with the sheet
        // already hidden.
        QCOMPARE(events, QStringList({QStringLiteral("delete"), QStringLiteral("done")}));
        QVERIFY(!dialog("actionSheet"));
    }

    void actionSheetCancelOnlyCloses()
    {
        int ran = 0;
        int done = 0;
        Common::showConfirmDialogX(m_page.get(), QStringLiteral("Device"), {QStringLiteral("Rename")},
                                   {[&] { ++ran; }}, [&] { ++done; });
        // Cancel runs none of the rows' callbacks, but the closing callback still runs once, so a
        // caller cannot take it as proof that a row was chosen.
        click(dialog("actionSheet")->findChild<MyListTitle *>(QStringLiteral("cancel")));
        QCOMPARE(ran, 0);
        QCOMPARE(done, 1);
    }

    void multiButtons_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<std::optional<QVariant>>("expected");
        // The number is the button's index in the list passed to the dialog; -1 stands for a click
        // beside the card.
        QTest::newRow("second button") << 1 << std::optional<QVariant>(QStringLiteral("keep"));
        QTest::newRow("click outside") << -1 << std::optional<QVariant>();
    }

    void multiButtons()
    {
        QFETCH(int, pressed);
        QFETCH(std::optional<QVariant>, expected);
        Outcome<QVariant> outcome;
        // The members are given by position: title, colour, width, margins and value. The width of
        // 90 is checked below, and the value is what comes back when the button is pressed.
        Common::DialogButton overwrite{
            QStringLiteral("Overwrite"), QColor(Qt::red), 90, {}, QStringLiteral("over")};
        Common::DialogButton keep{
            QStringLiteral("Keep both"), {}, {}, QMargins(20, 8, 20, 8), QStringLiteral("keep")};
        Common::showConfirmDialogMultiButtons(m_page.get(), QStringLiteral("The file exists"),
                                              {overwrite, keep}, QStringLiteral("Choose"),
                                              outcome.recorder());
        ModalOverlay *overlay = dialog("multiButtonDialog");
        const QList<MyButton *> buttons = overlay->findChildren<MyButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0)->title(), QStringLiteral("Overwrite"));
        QCOMPARE(buttons.at(0)->width(), 90);
        // right() is the last pixel inside the button, so right() + 1 is the first one after it
        // and 12 is the smallest gap allowed. A button at x 100 with width 90 has right() 189, so
        // the next may start at 202 or later.
        QVERIFY(buttons.at(1)->x() >= buttons.at(0)->geometry().right() + 1 + 12);

        if (pressed < 0)
            clickOutside(overlay);
        else
            click(buttons.at(pressed));
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.value, expected);
    }

    void toastTimers_data()
    {
        QTest::addColumn<bool>("hideFirst");
        QTest::newRow("replaced by a second toast") << false;
        QTest::newRow("hidden, then a new toast") << true;
    }

    void toastTimers()
    {
        // The earlier toast's timer must neither remove the later toast nor shorten it.
        QFETCH(bool, hideFirst);
        Toast::show(QStringLiteral("first"), 1);
        // A timer of ours that runs out after the first toast's: timers fire in the order their
        // times come, so when it does the first toast's has had its turn, and the later toast's,
        // running longer, has not.
        QObject context;
        std::optional<QStringList> afterTheFirstTimer;
        // The first toast runs for 1 second, so 1100 ms is just past its end. The visible toasts
        // are stored at that moment instead of being compared later, when a slow machine might
        // already have lost the second one. The context object cancels this timer if the test
        // returns early, since the lambda refers to local variables.
        QTimer::singleShot(1100, Qt::PreciseTimer, &context, [&] { afterTheFirstTimer = visibleToasts(); });
        if (hideFirst) {
            Toast::hide();
            QVERIFY(visibleToasts().isEmpty());
        }
        // Four seconds leave the second toast well on screen at the 1100 ms mark.
        Toast::show(QStringLiteral("second"), 4);
        QCOMPARE(visibleToasts(), QStringList{QStringLiteral("second")});
        QTRY_VERIFY_WITH_TIMEOUT(afterTheFirstTimer.has_value(), 10000);
        QCOMPARE(*afterTheFirstTimer, QStringList{QStringLiteral("second")});
        // The later toast must still go by its own timer; surviving the first one's is not enough.
        QTRY_VERIFY_WITH_TIMEOUT(visibleToasts().isEmpty(), 8000);
    }

    void toastHideRemovesALongToastAtOnce()
    {
        // 60 seconds is far longer than the test runs, so only hide() can account for the toast
        // being gone.
        Toast::show(QStringLiteral("Downloading"), 60);
        QCOMPARE(visibleToasts().size(), 1);
        Toast::hide();
        QVERIFY(visibleToasts().isEmpty());
        // Hiding again with no toast up must do nothing.
        Toast::hide();
    }

    void toastWithoutAWindowStillHidesThePreviousOne()
    {
        Toast::show(QStringLiteral("first"));
        // From here on a new toast has no window to appear in, yet show() must still take down the
        // one already on the old host.
        AppWindow::setHost(nullptr);
        Toast::show(QStringLiteral("second"));
        QVERIFY(visibleToasts().isEmpty());
        // This search finds hidden widgets too. One layer on its way to deletion may remain, but a
        // second would mean that the later toast was built on the old host.
        QVERIFY(m_host->findChildren<QWidget *>(QStringLiteral("toast")).size() <= 1);
    }

    void toastCoversTheWindowAndSwallowsClicks()
    {
        int clicked = 0;
        auto *beneath = new QPushButton(QStringLiteral("Page button"), m_host.get());
        beneath->setGeometry(800, 400, 120, 40);
        beneath->show();
        connect(beneath, &QPushButton::clicked, this, [&clicked] { ++clicked; });

        Toast::show(QStringLiteral("Pls wait..."));
        QWidget *layer = m_host->findChild<QWidget *>(QStringLiteral("toast"));
        QCOMPARE(layer->geometry(), m_host->rect());
        // The click is aimed at a point of the window, not at the button itself, so that whatever
        // lies on top there receives it.
        Hands::clickAt(m_host.get(), beneath->geometry().center());
        QCOMPARE(clicked, 0);

        // Centred beside the 260-wide strip on the left.
        auto *box = layer->findChild<QLabel *>(QStringLiteral("toastMessage"))->parentWidget();
        // The sum is 260 + 1180 / 2 = 850. One pixel either way is allowed because QRect::center()
        // rounds to whole pixels.
        QVERIFY(qAbs(box->geometry().center().x() - (260 + (1440 - 260) / 2)) <= 1);

        m_host->resize(1000, 600);
        // Checked straight after the resize with no wait, so the layer has to follow the window
        // while the resize is being handled.
        QCOMPARE(layer->geometry(), QRect(0, 0, 1000, 600));
    }

    // A toast raised from inside a dialog (a code copied) is drawn over it, and its edge shows
    // against the dialog's dimmed barrier, whose grey is the box's own.
    void toastFromADialogStandsOut()
    {
        auto *card = new QWidget;
        card->setFixedSize(360, 300);
        auto *copy = new QPushButton(QStringLiteral("123456"), card);
        copy->setGeometry(120, 130, 120, 40);
        // Copying to the clipboard is what raises the toast here; the test does not call Toast
        // itself.
        connect(copy, &QPushButton::clicked, [] { Common::setClipboardData(QStringLiteral("123456")); });
        auto *overlay = new ModalOverlay(m_host.get(), card, ModalOverlay::Placement::Centre, true);
        overlay->open();
        Hands::click(copy);
        QCOMPARE(visibleToasts().size(), 1);

        QWidget *layer = m_host->findChild<QWidget *>(QStringLiteral("toast"));
        QWidget *box = layer->findChild<QLabel *>(QStringLiteral("toastMessage"))->parentWidget();
        // The box's own geometry is relative to its parent, while the picture and childAt() below
        // use the window's coordinates.
        const QRect onHost(box->mapTo(m_host.get(), QPoint()), box->size());
        // childAt() returns the topmost visible child at a point, so getting the layer or
        // something inside it proves that the toast lies above the dialog.
        QWidget *drawn = m_host->childAt(onHost.center());
        QVERIFY(drawn && (drawn == layer || layer->isAncestorOf(drawn)));
        const QImage shot = m_host->grab().toImage();
        // Beside the box's right edge, at its middle, where only the barrier lies beneath.
        const int y = onHost.center().y();
        // Makes sure that the samples mean what they should: the point beside the box must lie
        // within the picture and off the card, or the card's colour would be measured instead of
        // the barrier's.
        QVERIFY(onHost.right() + 3 < shot.width() && !card->geometry().contains(onHost.right() + 3, y));
        const int inside = qGray(shot.pixel(onHost.right() - 3, y));
        const int rim = qGray(shot.pixel(onHost.right() + 2, y));
        // qGray runs from 0 to 255, and the box must be lighter than its rim by at least 24: 90
        // inside against 60 outside passes, 90 against 75 does not.
        QVERIFY2(inside - rim >= 24,
                 qPrintable(QStringLiteral("box %1, just outside %2").arg(inside).arg(rim)));
    }

    void toastStaysAboveALaterDialog()
    {
        Toast::show(QStringLiteral("Loading..."));
        Common::showConfirmDialog(m_page.get(), QStringLiteral("Delete?"), 0, {}, {});
        QWidget *layer = m_host->findChild<QWidget *>(QStringLiteral("toast"));
        // Qt stacks sibling widgets in the order of children(), and raising one moves it to the
        // end, so the last child is the topmost. The dialog is added after the toast and would
        // cover it unless the toast is raised again; the check polls because that may take a turn
        // of the event loop.
        QTRY_COMPARE(m_host->children().last(), layer);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
