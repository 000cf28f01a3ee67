/*
 * Checks a text field with editing rules by typing, pasting and clicking in real windows, then
 * comparing three views of the text: the controller, the editor widget and the last onChanged
 * call. Most tests are table-driven, and many rows run for one and for three lines because those
 * use different editor widgets, QLineEdit and QPlainTextEdit. Edits by the user are filtered or
 * refused by the rules, while text set by the page through the controller is cut more leniently
 * and is not reported as a change. Keyboard input goes to the focused editor, so a test must have
 * an active window and a click into the field before it types. The remaining tests cover the clear
 * button, accessible names, layout, focus and the order in which field and controller go away.
 */
#include "hands.h"
#include "keyboard.h"
#include "ui/mytextfield.h"
#include "ui/searchfield.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

// The rules of one editRules() row. Zero means that the limit is not set at all, and editRules()
// then leaves the option at its default.
struct Rules
{
    // Counted in Chinese characters, which weigh two units each, so 8 allows 16 units: 8 Chinese
    // or 16 Latin characters.
    int limitedChineseWordsLength = 0;
    int maxLength = 0;
    bool isNumbericFormat = false;
    bool isNumbericAlphaFormat = false;
};

// Reads the widget and not the controller, so that a test can show that the two agree.
QString editorText(const MyTextField *field)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(field->editor()))
        return lineEdit->text();
    return qobject_cast<QPlainTextEdit *>(field->editor())->toPlainText();
}

int editorCursor(const MyTextField *field)
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(field->editor()))
        return lineEdit->cursorPosition();
    return qobject_cast<QPlainTextEdit *>(field->editor())->textCursor().position();
}

// "5 / 16", or "" while the counter is hidden.
QString countTip(const MyTextField *field)
{
    const auto *tip = field->findChild<QWidget *>(QStringLiteral("countTip"));
    if (!tip || !tip->isVisibleTo(field))
        return QString();
    QString text;
    // The counter's text may be spread over several labels; joined they give the whole.
    for (const QLabel *label : tip->findChildren<QLabel *>())
        text += label->text();
    return text;
}

// Null for a field made without hasClear. A button that is only hidden is still found, so tests
// check existence and visibility separately.
QAbstractButton *clearButton(const MyTextField *field)
{
    return field->findChild<QAbstractButton *>(QStringLiteral("clear"));
}

// A page: it owns the controller and shows the field in its window.
struct Page
{
    // Members are destroyed in reverse order: the controller goes first, then the window, which
    // deletes the field as its child. The field therefore outlives its controller here, the
    // opposite of controllerBelongsToThePage().
    QWidget window;
    TextController controller;
    MyTextField *field = nullptr;

    Page() = default;
    explicit Page(const MyTextFieldOptions &options) { make(options); }

    // Takes a copy because it puts in its own controller; whatever controller the caller's options
    // name is replaced.
    void make(MyTextFieldOptions options)
    {
        options.controller = &controller;
        show(new MyTextField(options));
    }

    void show(MyTextField *made)
    {
        field = made;
        // Done before the window is shown, since a child added to a visible window stays hidden
        // until it is shown itself. The window also becomes the field's owner.
        field->setParent(&window);
        window.show();
    }

    // The window is up and a click has put the keyboard into the field, as a user starts typing.
    bool entered()
    {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        Hands::clickInto(field);
        // A failed check inside a helper only returns from that helper, so the test's state is
        // asked for here to let the caller stop through QVERIFY.
        return !QTest::currentTestFailed();
    }
};

// One UTF-16 code unit that weighs two in the weighted limit.
const QString han = QStringLiteral("哈");

QString times(const QString &text, int count)
{
    return text.repeated(count);
}

} // namespace

// Lets QtTest keep these types in data columns. The macro has to stand at global scope, hence
// after the unnamed namespace.
Q_DECLARE_METATYPE(Rules)
Q_DECLARE_METATYPE(MyTextFieldOptions)

class TestMyTextField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ideographs from U+4E00 to U+9FA5, both ends included, weigh 2 and any other UTF-16 code unit
    // weighs 1. So "a哈b" gives 1 + 2 + 1 = 4, and a character outside the BMP gives 2 for its two
    // surrogates.
    void calculateStringLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("latin") << QStringLiteral("abc") << 3;
        QTest::newRow("first ideograph U+4E00") << QStringLiteral("\u4E00") << 2;
        QTest::newRow("last ideograph U+9FA5") << QStringLiteral("\u9FA5") << 2;
        QTest::newRow("U+9FA6 after the range") << QStringLiteral("\u9FA6") << 1;
        QTest::newRow("U+4DFF before the range") << QStringLiteral("\u4DFF") << 1;
        QTest::newRow("full-width comma") << QStringLiteral("，") << 1;
        QTest::newRow("outside the BMP: two code units") << QStringLiteral("𝄞") << 2;
        QTest::newRow("mixed") << QStringLiteral("a哈b") << 4;
    }

    void calculateStringLength()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(MyTextField::calculateStringLength(text), length);
    }

    // Every rule, typed and pasted, in a one-line and in a multi-line field.
    void editRules_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");

        const Rules limit8{.limitedChineseWordsLength = 8};
        // One unit short of the 16 that limit8 allows: a Latin letter still fits, a Chinese
        // character does not.
        const QString a15 = times(QStringLiteral("a"), 15);
        const auto row = [](const char *name, Rules rules, const QString &typed, const QString &pasted,
                            const QString &expected) {
            // Adds each case twice, once for each kind of editor, with the line count in the row's
            // name to keep the names distinct.
            for (int lines : {1, 3}) {
                QTest::addRow("%s, %s", name, lines == 1 ? "one line" : "three lines")
                    << lines << rules << typed << pasted << expected;
            }
        };

        row("16 latin letters fit in 8", limit8, a15 + "a", "", a15 + "a");
        row("17th latin letter refused", limit8, a15 + "ab", "", a15 + "a");
        row("8 chinese fit in 8", limit8, times(han, 9), "", times(han, 8));
        // The Chinese character would make 15 + 2 = 17 and is refused; the "b" after it makes
        // exactly 16. A refusal must not block later input that fits.
        row("chinese after 15 latin refused, latin taken", limit8, a15 + han + "b", "", a15 + "b");
        // 3 + 7 × 2 = 17 is one over, and the paste is refused as a whole instead of being
        // shortened.
        row("paste beyond the limit refused whole", limit8, "abc", times(han, 7), "abc");
        // 2 + 12 + 2 = 16, exactly the limit.
        row("mixed paste up to the limit", limit8, "ab", times(han, 6) + "ab", "ab" + times(han, 6) + "ab");
        // The musical sign at the end is a surrogate pair too but no emoji, so dropping everything
        // outside the BMP would be wrong.
        row("emoji dropped from a paste", {}, "", QStringLiteral("a😀b☀c✂d🚀e𝄞"), QStringLiteral("abcde𝄞"));
        // A heart with its emoji look, a family joined by zero-width joiners, a flag spelt in tag
        // letters and a keycap: nothing of them may stay behind unseen.
        row("the hidden parts of a dropped emoji go with it", {}, "",
            QStringLiteral("a❤️b👨‍👩‍👧c🏴󠁧󠁢󠁥󠁮󠁧󠁿d1️⃣"), "abcd1");
        // The zero-width joiner goes only along with an emoji; in Arabic script it shapes the
        // letters and has to be kept.
        row("a joiner between letters stays", {}, "", QStringLiteral("ب\u200Dب"), QStringLiteral("ب\u200Dب"));
        // A limit of 2 allows 4 units. "abcd" fits exactly, but with the emoji still counted the
        // paste would weigh 6 and be refused.
        row("emoji dropped before the weighted limit", {.limitedChineseWordsLength = 2}, "",
            QStringLiteral("ab😀cd"), "abcd");
        row("paste of emoji alone changes nothing", limit8, "ab", QStringLiteral("😀🚀"), "ab");
        row("digits: letters refused", {.isNumbericFormat = true}, "1a2", "", "12");
        row("digits: a paste keeps its digits", {.isNumbericFormat = true}, "", "12-34 56", "123456");
        // Filtering first leaves "1234", which fits. Cutting to four characters first would leave
        // "1-2-" and so only "12".
        row("filter runs before maxLength", {.maxLength = 4, .isNumbericFormat = true}, "", "1-2-3-4",
            "1234");
        // In ASCII the range from A to z also spans the six signs between Z and a, which is why
        // they are taken along with the letters.
        row("A-z takes _ ^ [ ] \\ and the back quote", {.isNumbericAlphaFormat = true}, "aZ09_^[]`\\.!@#$%&*",
            "", "aZ09_^[]`\\.!@#$%&*");
        row("A-z refuses chinese, space, minus and plus", {.isNumbericAlphaFormat = true}, "a " + han + "-b+",
            "", "ab");
        // The weighted limit would stop at 4 units, yet all six letters stay: with this filter on,
        // that limit does not apply.
        row("a filter replaces the weighted limit",
            {.limitedChineseWordsLength = 2, .isNumbericAlphaFormat = true}, "abcdef", "", "abcdef");
        row("maxLength refuses the next character", {.maxLength = 3}, "abcd", "", "abc");
        // There is room for three more, so "cde" goes in and "f" is dropped, unlike the weighted
        // limit, which refuses an overlong paste whole.
        row("maxLength keeps what fits of a long paste", {.maxLength = 5}, "ab", "cdef", "abcde");
        // Two characters but four code units; counting units would let only one of them in.
        row("maxLength counts characters, not code units", {.maxLength = 2}, "", QStringLiteral("𝄞𝄞"),
            QStringLiteral("𝄞𝄞"));
    }

    void editRules()
    {
        QFETCH(int, maxLines);
        QFETCH(Rules, rules);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);

        QStringList changes;
        MyTextFieldOptions options;
        options.maxLines = maxLines;
        // Zero is not passed on, so the field keeps its default for an unset limit.
        if (rules.limitedChineseWordsLength)
            options.limitedChineseWordsLength = rules.limitedChineseWordsLength;
        if (rules.maxLength)
            options.maxLength = rules.maxLength;
        options.isNumbericFormat = rules.isNumbericFormat;
        options.isNumbericAlphaFormat = rules.isNumbericAlphaFormat;
        options.onChanged = [&changes](const QString &text) { changes.append(text); };
        Page page(options);
        // Makes sure the row really tests the editor it was meant for.
        QCOMPARE(page.field->editor()->inherits("QLineEdit"), maxLines == 1);
        QVERIFY(page.entered());

        // Typing comes first, so the paste lands at the end of what the rules let through.
        Hands::type(typed);
        if (!pasted.isEmpty())
            Keyboard::paste(pasted);

        QCOMPARE(page.controller.text(), expected);
        QCOMPARE(editorText(page.field), expected);
        // The last reported text must be the final one; without any report the field must have
        // stayed empty.
        QCOMPARE(changes.isEmpty() ? QString() : changes.last(), expected);
    }

    void strippedPasteLeavesCursorAfterIt_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one line") << 1;
        QTest::newRow("three lines") << 3;
    }

    // Left puts the cursor between 1 and 9. The paste is five code units, of which only "23"
    // survives, giving "1239" with the cursor at 3, so the 4 makes "12349" with the cursor at 4.
    // Moving the cursor by the length of the raw paste would put the 4 after the 9.
    void strippedPasteLeavesCursorAfterIt()
    {
        QFETCH(int, maxLines);
        Page page({.maxLines = maxLines, .isNumbericFormat = true});
        QVERIFY(page.entered());
        Hands::type("19");
        Hands::key(Qt::Key_Left);

        Keyboard::paste(QStringLiteral("2😀a3"));
        Hands::type("4");

        QCOMPARE(page.controller.text(), QStringLiteral("12349"));
        QCOMPARE(page.controller.cursorPosition(), 4);
    }

    // Text that the page sets is cut to the shortest prefix that reaches the limit (8 here).
    void pageTextIsCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("counter");
        // 15 of 16 units, so that the next character decides how the cut behaves at the limit.
        const QString a15 = times(QStringLiteral("a"), 15);
        QTest::newRow("within the limit") << "abc"
                                          << "abc"
                                          << "3 / 16";
        QTest::newRow("20 latin letters keep 16") << times("a", 20) << times("a", 16) << "16 / 16";
        QTest::newRow("10 chinese keep 8") << times(han, 10) << times(han, 8) << "16 / 16";
        // Characters are kept until the weight reaches 16. After 15 that is not yet so, and the
        // Chinese character is still taken: 15 + 2 = 17. Typed by the user it would be refused.
        QTest::newRow("chinese passing the limit stays") << a15 + han << a15 + han << "17 / 16";
        QTest::newRow("chinese at the cut is kept") << a15 + han + "bcd" << a15 + han << "17 / 16";
        // The first surrogate alone reaches 16, but the pair must not be split, so both stay and
        // the counter shows 17.
        QTest::newRow("surrogate pair at the cut kept whole")
            << a15 + QStringLiteral("𝄞b") << a15 + QStringLiteral("𝄞") << "17 / 16";
    }

    void pageTextIsCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, counter);

        // The result has to be the same whether the controller had its text before the field was
        // made or gets it afterwards.
        for (const bool beforeField : {true, false}) {
            // Before: a field made for a controller that already holds text, as the input dialog does.
            Page page;
            if (beforeField)
                page.controller.setText(text);
            page.make({.limitedChineseWordsLength = 8, .showCountTip = true});
            if (!beforeField)
                page.controller.setText(text);
            QCOMPARE(page.controller.text(), shown);
            QCOMPARE(editorText(page.field), shown);
            // Cursor positions count UTF-16 code units, as size() does, so the kept surrogate pair
            // moves the cursor by two.
            QCOMPARE(page.controller.cursorPosition(), int(shown.size()));
            QCOMPARE(editorCursor(page.field), int(shown.size()));
            QCOMPARE(countTip(page.field), counter);
        }
    }

    void overlongPageTextTakesOnlyEditsThatFit_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one line") << 1;
        QTest::newRow("three lines") << 3;
    }

    void overlongPageTextTakesOnlyEditsThatFit()
    {
        QFETCH(int, maxLines);
        const QString a15 = times(QStringLiteral("a"), 15);
        Page page({.maxLines = maxLines, .limitedChineseWordsLength = 8, .showCountTip = true});
        QVERIFY(page.entered());
        // The page may set 17 of 16 units; from here on only edits that bring the text within the
        // limit may pass.
        page.controller.setText(a15 + han);

        Hands::type("b");
        QCOMPARE(page.controller.text(), a15 + han);
        QCOMPARE(countTip(page.field), QStringLiteral("17 / 16"));

        // Undo may go back to the page's text, and the rule still holds after it.
        Hands::key(Qt::Key_Backspace);
        // Backspace leaves 15 units and undo restores the 17. The restored text is over the limit
        // again, so the next "b" is refused once more.
        Hands::key(QKeySequence::Undo);
        QCOMPARE(page.controller.text(), a15 + han);
        Hands::type("b");
        QCOMPARE(page.controller.text(), a15 + han);

        // Back at 15 units: a Chinese character would make 17 and is refused, a Latin letter makes
        // 16 and is taken.
        Hands::key(Qt::Key_Backspace);
        Hands::type(han);
        QCOMPARE(page.controller.text(), a15);
        Hands::type("b");
        QCOMPARE(page.controller.text(), a15 + "b");
        QCOMPARE(countTip(page.field), QStringLiteral("16 / 16"));
    }

    // The counter shows the weighted length over twice the limit, so one Chinese character under a
    // limit of 8 reads "2 / 16". It needs both showCountTip and a limit, and stays hidden when
    // either is lacking.
    void counter_data()
    {
        QTest::addColumn<bool>("showCountTip");
        QTest::addColumn<int>("limitedChineseWordsLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("counter");
        QTest::newRow("empty field") << true << 8 << ""
                                     << "0 / 16";
        QTest::newRow("one chinese") << true << 8 << han << "2 / 16";
        QTest::newRow("chinese and latin") << true << 8 << han + "ab"
                                           << "4 / 16";
        QTest::newRow("no limit, no counter") << true << 0 << "ab"
                                              << "";
        QTest::newRow("not asked for") << false << 8 << "ab"
                                       << "";
    }

    void counter()
    {
        QFETCH(bool, showCountTip);
        QFETCH(int, limitedChineseWordsLength);
        QFETCH(QString, typed);
        QFETCH(QString, counter);
        MyTextFieldOptions options;
        options.showCountTip = showCountTip;
        if (limitedChineseWordsLength)
            options.limitedChineseWordsLength = limitedChineseWordsLength;
        Page page(options);
        QVERIFY(page.entered());
        Hands::type(typed);
        QCOMPARE(countTip(page.field), counter);
    }

    void clearButtonFollowsTheText()
    {
        Page page({.hasClear = true});
        QAbstractButton *clear = clearButton(page.field);
        QVERIFY(clear);
        // The button exists from the start and only its visibility follows the text.
        QVERIFY(!clear->isVisibleTo(page.field));
        QVERIFY(page.entered());

        Hands::type("a");
        QVERIFY(clear->isVisibleTo(page.field));
        Hands::key(Qt::Key_Backspace);
        QVERIFY(!clear->isVisibleTo(page.field));

        // Text set through the controller has to show the button just as typed text does.
        page.controller.setText(QStringLiteral("set by the page"));
        QVERIFY(clear->isVisibleTo(page.field));
        Hands::click(clear);
        QCOMPARE(page.controller.text(), QString());
        QCOMPARE(editorText(page.field), QString());
        QVERIFY(!clear->isVisibleTo(page.field));

        Page without({.hasClear = false});
        // The first page's window is still open, so the second one has to become active before
        // keys can reach its field.
        QVERIFY(without.entered());
        Hands::type("a");
        QCOMPARE(without.controller.text(), QStringLiteral("a"));
        QVERIFY(!clearButton(without.field));
    }

    // One click on the clear button calls at most one callback, by precedence: onClear, else
    // onChanged with empty text, else onSubmitted if submitOnClear is set. The column "given"
    // names the callbacks that are set, "calls" the log expected from the click.
    void clearCallsOneCallback_data()
    {
        QTest::addColumn<bool>("viaGetTextField");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("submitOnClear");
        QTest::addColumn<QStringList>("calls");
        const QStringList all{"clear", "changed", "submitted"};
        QTest::newRow("onClear first") << false << all << true << QStringList{"clear()"};
        QTest::newRow("then onChanged with empty text")
            << false << QStringList{"changed", "submitted"} << true << QStringList{"changed()"};
        QTest::newRow("then onSubmitted when submitting on clear")
            << false << QStringList{"submitted"} << true << QStringList{"submitted()"};
        QTest::newRow("nothing when not submitting on clear")
            << false << QStringList{"submitted"} << false << QStringList{};
        // On this path only onSubmitted is handed over; the submitOnClear column is not passed on,
        // so the row checks what getTextField itself sets up.
        QTest::newRow("getTextField submits on clear")
            << true << QStringList{"submitted"} << true << QStringList{"submitted()"};
    }

    void clearCallsOneCallback()
    {
        QFETCH(bool, viaGetTextField);
        QFETCH(QStringList, given);
        QFETCH(bool, submitOnClear);
        QFETCH(QStringList, calls);

        QStringList log;
        // The callbacks have to be in the options before the page with its controller exists, so
        // they reach it through this pointer, which is filled in later.
        TextController *controller = nullptr;
        // Each call records the text it got and what the controller held at that moment.
        const auto record = [&](const QString &name, const QString &text) {
            // A callback that runs while the controller still holds text gets " too early" in the
            // log, so the comparison with the expected calls also proves that the field was
            // emptied first.
            log.append(name + "(" + text + ")" + (controller->text().isEmpty() ? "" : " too early"));
        };
        MyTextFieldOptions options;
        options.hasClear = true;
        options.submitOnClear = submitOnClear;
        if (given.contains("clear"))
            options.onClear = [&] { record("clear", {}); };
        if (given.contains("changed"))
            options.onChanged = [&](const QString &text) { record("changed", text); };
        if (given.contains("submitted"))
            options.onSubmitted = [&](const QString &text) { record("submitted", text); };

        Page page;
        controller = &page.controller;
        if (viaGetTextField)
            page.show(Common::getTextField(controller, 32, {.onSubmitted = options.onSubmitted}));
        else
            page.make(options);
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        controller->setText(QStringLiteral("abc"));
        // Only calls caused by the click count, not any made while the text was set.
        log.clear();

        Hands::click(clearButton(page.field));
        QCOMPARE(log, calls);
    }

    void controllerBelongsToThePage()
    {
        QStringList changed;
        QStringList submitted;
        // Held by a pointer so that the window, and the field it owns, can be destroyed in
        // mid-test while the controller lives on.
        auto window = std::make_unique<QWidget>();
        TextController controller(QStringLiteral("loaded"));
        auto *field = new MyTextField({.controller = &controller,
                                       .onChanged = [&](const QString &text) { changed.append(text); },
                                       .onSubmitted = [&](const QString &text) { submitted.append(text); }},
                                      window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(editorText(field), QStringLiteral("loaded"));

        // The click puts the cursor where it lands; End takes it past the loaded text.
        Hands::clickInto(field);
        Hands::key(Qt::Key_End);
        Hands::type("!");
        Hands::key(Qt::Key_Return);
        controller.setText(QStringLiteral("from the page"));
        QCOMPARE(editorText(field), QStringLiteral("from the page"));
        // One entry only: the typed "!" was reported, the text the page set afterwards was not.
        QCOMPARE(changed, QStringList{"loaded!"});
        QCOMPARE(submitted, QStringList{"loaded!"});

        // Setting the text left the cursor at its end, so the "?" is appended. It must still be in
        // the controller once the window and the field are gone.
        Hands::type("?");
        window.reset();
        QCOMPARE(controller.text(), QStringLiteral("from the page?"));
    }

    // Fields side by side, as on the login page: a click puts the cursor where the pointer is, and
    // Tab still walks them in order.
    void clickGivesTheKeyboard()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        TextController first, secret, lines;
        auto *a = new MyTextField({.controller = &first, .width = qInf(), .hasClear = true});
        auto *b = new MyTextField({.controller = &secret, .width = qInf(), .obscureText = true});
        auto *c = new MyTextField({.controller = &lines, .width = qInf(), .maxLines = 3});
        auto *search = new SearchField;
        for (QWidget *w : std::initializer_list<QWidget *>{a, b, c, search})
            column->addWidget(w);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The fields are filled in another order than they stand in the column, so each must get
        // the focus from its click and not from Tab order.
        Hands::typeInto(b, QStringLiteral("pw"));
        Hands::typeInto(a, QStringLiteral("name"));
        Hands::typeInto(c, QStringLiteral("note"));
        Hands::typeInto(search, QStringLiteral("crane"));
        QCOMPARE(first.text(), QStringLiteral("name"));
        QCOMPARE(secret.text(), QStringLiteral("pw"));
        QCOMPARE(lines.text(), QStringLiteral("note"));
        QCOMPARE(search->text(), QStringLiteral("crane"));

        Hands::clickInto(a);
        // The first field has text and so shows its clear button, yet Tab must go straight on to
        // the next editor.
        Hands::key(Qt::Key_Tab);
        QCOMPARE(Hands::focused(), b->editor());
        Hands::key(Qt::Key_Tab);
        QCOMPARE(Hands::focused(), c->editor());
        // In the three-line field too, Tab moves the focus on instead of typing a tab character.
        Hands::key(Qt::Key_Tab);
        // The focus lands on a widget inside the search field, so the check asks for an ancestor.
        QVERIFY(search->isAncestorOf(Hands::focused()));
    }

    // What a user may throw at a field: a huge paste, emoji from an input method, right-to-left
    // text, keys in a read-only field. The field keeps what its rules say and still takes the
    // "xy" typed after it where the rules allow.
    void badInput_data()
    {
        QTest::addColumn<MyTextFieldOptions>("options");
        QTest::addColumn<QString>("preset"); // set by the page before the user comes
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<QKeySequence>>("keys");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");

        // 10,000 characters each.
        const QString mixed = times(QStringLiteral("ab哈😀"), 2500);
        const QString digits = times(QStringLiteral("1a2b"), 2500);
        const QString hebrew = QStringLiteral("שלום עולם");
        // Five characters of Arabic, each letter but the last with its vowel mark.
        const QString arabic = QStringLiteral("مَرْحَبًا");
        // Keys that would each alter an editable field: two deletions, a cut and an undo.
        const QList<QKeySequence> editingKeys{Qt::Key_Backspace, Qt::Key_Delete, QKeySequence::Cut,
                                              QKeySequence::Undo};
        const auto row = [](const char *name, const MyTextFieldOptions &options, const QString &preset,
                            const QString &typed, const QList<QKeySequence> &keys, const QString &pasted,
                            const QString &expected) {
            QTest::newRow(name) << options << preset << typed << keys << pasted << expected;
        };

        row("10,000 characters, no limit: all but the emoji kept", {}, "", "", {}, mixed,
            times(QStringLiteral("ab哈"), 2500) + "xy");
        row("10,000 characters, no limit, three lines", {.maxLines = 3}, "", "", {}, mixed,
            times(QStringLiteral("ab哈"), 2500) + "xy");
        // "ab" uses 2 of the 16 units. Without its emoji the paste still weighs 4 × 2,500 = 10,000
        // and is refused whole, which leaves room for "xy".
        row("10,000 characters over the weighted limit: refused", {.limitedChineseWordsLength = 8}, "", "ab",
            {}, mixed, "abxy");
        row("10,000 characters over the weighted limit, three lines",
            {.maxLines = 3, .limitedChineseWordsLength = 8}, "", "ab", {}, mixed, "abxy");
        // The first 30 that fit are kept (the emoji among them dropped first); the field is then full.
        row("10,000 characters over maxLength: what fits kept", {.maxLength = 32}, "", "ab", {}, mixed,
            "ab" + times(QStringLiteral("ab哈"), 10));
        // Half of the 10,000 characters are digits and stay; the "xy" typed afterwards is refused
        // by the filter.
        row("10,000 characters into a digits field: the digits kept", {.isNumbericFormat = true}, "", "", {},
            digits, times(QStringLiteral("12"), 2500));
        row("emoji from an input method dropped", {}, "", QStringLiteral("a😀b☀c🚀"), {}, "", "abcxy");
        row("an emoji and its look selector from an input method", {}, "", QStringLiteral("a❤️b"), {}, "",
            "abxy");
        // A limit of 1 allows 2 units, filled by "a" and "b" once the emoji is dropped. "xy" no
        // longer fits.
        row("emoji from an input method at the weighted limit", {.limitedChineseWordsLength = 1}, "",
            QStringLiteral("a😀b"), {}, "", "ab");
        // The Hebrew text is nine code units with its space, each weighing 1; with "xy" the
        // counter must read 11 / 16.
        row("right-to-left text within the weighted limit",
            {.limitedChineseWordsLength = 8, .showCountTip = true}, "", hebrew, {}, "", hebrew + "xy");
        row("right-to-left text refused by the A-z filter", {.isNumbericAlphaFormat = true}, "",
            "ab" + hebrew, {}, "", "abxy");
        // Nine code units make five characters, as a vowel mark counts with its letter. The text
        // exactly fills the limit, so "xy" is refused.
        row("right-to-left letters with marks count as characters", {.maxLength = 5}, "", arabic, {}, "",
            arabic);
        row("read-only: keys change nothing", {.readOnly = true}, "fixed", "abc", editingKeys, "more",
            "fixed");
        // Its editor lets the pointer through, so the click lands on the box around it.
        row("read-only password", {.obscureText = true, .readOnly = true}, "fixed", "abc", editingKeys,
            "more", "fixed");
        row("read-only, three lines", {.maxLines = 3, .readOnly = true}, "fixed", "abc", editingKeys, "more",
            "fixed");
    }

    void badInput()
    {
        QFETCH(MyTextFieldOptions, options);
        QFETCH(QString, preset);
        QFETCH(QString, typed);
        QFETCH(QList<QKeySequence>, keys);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);

        QStringList changes;
        options.onChanged = [&changes](const QString &text) { changes.append(text); };
        Page page;
        // Set before the field exists, so the preset cannot show up among the reported changes.
        page.controller.setText(preset);
        page.make(options);
        QVERIFY(page.entered());

        Hands::type(typed);
        for (const QKeySequence &key : keys)
            Hands::key(key);
        if (!pasted.isEmpty())
            Keyboard::paste(pasted);
        // Shows that the field still takes input after the bad part, or still refuses it where the
        // rules or read-only say so.
        Hands::type("xy");

        QCOMPARE(page.controller.text(), expected);
        QCOMPARE(editorText(page.field), expected);
        // A field that reported no change must still show its preset.
        QCOMPARE(changes.isEmpty() ? preset : changes.last(), expected);
        if (options.readOnly)
            QVERIFY(changes.isEmpty());
        if (options.showCountTip)
            QCOMPARE(countTip(page.field),
                     QStringLiteral("%1 / 16").arg(MyTextField::calculateStringLength(expected)));
    }

    // A screen reader tells the clear buttons apart by the field each one empties.
    void clearButtonsNameTheirField()
    {
        // Declared before the fields, so the controllers are destroyed after them.
        TextController first, second, third;
        MyTextField email({.controller = &first, .hint = QStringLiteral("Email"), .hasClear = true});
        MyTextField unnamed({.controller = &second, .hasClear = true});
        // The spoken name is given as the label is written; its colon must not appear in the
        // button's name.
        unnamed.setSpokenName(QStringLiteral("Device name:"));
        MyTextField bare({.controller = &third, .hasClear = true});
        const auto nameOf = [](const MyTextField &field) { return clearButton(&field)->accessibleName(); };
        QCOMPARE(nameOf(email), QStringLiteral("Clear Email"));
        QCOMPARE(nameOf(unnamed), QStringLiteral("Clear Device name"));
        // With neither a hint nor a spoken name, the button's name falls back to the bare verb.
        QCOMPARE(nameOf(bare), QStringLiteral("Clear"));
    }

    // The text sits in its box by the height of a line of "哈" at size 13, Chinese fallback font
    // included; measured once the first field has been drawn, so that the start need not wait for
    // that font.
    void paddingFollowsTheChineseLine()
    {
        // Measures the line independently of the field, in the application font at the same size,
        // so the expected margins follow the fonts of the machine instead of fixed numbers.
        QFont font = QApplication::font();
        font.setPixelSize(13);
        QTextLayout sample(QStringLiteral("哈"), font);
        sample.beginLayout();
        const QTextLine line = sample.createLine();
        sample.endLayout();
        const qreal h = line.height();
        Page page({.maxLength = 8});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        auto *edit = qobject_cast<QLineEdit *>(page.field->editor());
        QTRY_COMPARE(edit->textMargins().top(), qRound((36 - h) / 2 - 2));
        QCOMPARE(edit->textMargins().bottom(), qRound((36 - h) / 2));
        // The line height is rounded up so the text is not clipped; with the 18 of the example the
        // editor is 18 + 7 + 9 = 34 high.
        QCOMPARE(edit->height(), qCeil(h) + edit->textMargins().top() + edit->textMargins().bottom());
        // A field made afterwards lays out with the measured line at once.
        Page later({.maxLength = 8});
        QCOMPARE(qobject_cast<QLineEdit *>(later.field->editor())->textMargins(), edit->textMargins());
    }

    // A language switch gives a field its new hint; the field, its text and its name follow.
    void hintFollowsALanguageSwitch()
    {
        TextController named, spoken;
        MyTextField hinted({.controller = &named, .hint = QStringLiteral("Email"), .hasClear = true});
        MyTextField labelled({.controller = &spoken, .hint = QStringLiteral("Name"), .hasClear = true});
        // Named before the hint changes, so that the switch below could overwrite the name if the
        // field let it.
        labelled.setSpokenName(QStringLiteral("Device name:"));
        named.setText(QStringLiteral("typed"));
        hinted.setHint(QStringLiteral("邮箱"));
        labelled.setHint(QStringLiteral("名称"));
        QCOMPARE(qobject_cast<QLineEdit *>(hinted.editor())->placeholderText(), QStringLiteral("邮箱"));
        QCOMPARE(hinted.editor()->accessibleName(), QStringLiteral("邮箱"));
        QCOMPARE(clearButton(&hinted)->accessibleName(), QStringLiteral("Clear 邮箱"));
        // The new hint must not touch the text already in the field.
        QCOMPARE(editorText(&hinted), QStringLiteral("typed"));
        // A field named by its label keeps that name.
        QCOMPARE(qobject_cast<QLineEdit *>(labelled.editor())->placeholderText(), QStringLiteral("名称"));
        QCOMPARE(labelled.editor()->accessibleName(), QStringLiteral("Device name"));
    }

    // Taking a focused field away (a dialog closing under the cursor) moves the focus out of an
    // editor whose field is half destroyed: nothing of the field may run then.
    void focusedFieldGoesAwayQuietly_data()
    {
        // The rows cover both kinds of editor and the password mode, with rules that react to
        // edits.
        QTest::addColumn<MyTextFieldOptions>("options");
        QTest::newRow("one line with rules") << MyTextFieldOptions{.maxLength = 8, .isNumbericFormat = true};
        QTest::newRow("password") << MyTextFieldOptions{.obscureText = true};
        QTest::newRow("several lines") << MyTextFieldOptions{.maxLines = 3, .limitedChineseWordsLength = 4};
    }

    void focusedFieldGoesAwayQuietly()
    {
        QFETCH(MyTextFieldOptions, options);
        int changes = 0;
        options.onChanged = [&](const QString &) { ++changes; };
        Page page(options);
        QVERIFY(page.entered());
        // The test only means something if the editor has the focus when the field is deleted.
        QCOMPARE(Hands::focused(), page.field->editor());
        Hands::type("12");
        // One report per key. Both digits pass the rules of each row, so the count is the same for
        // all.
        QCOMPARE(changes, 2);

        // Deleting the field directly also takes it out of the window's children, so the window
        // will not delete it a second time.
        delete page.field;
        // The counter would have grown if losing the focus during destruction had run the callback
        // again.
        QCOMPARE(changes, 2);
        QCOMPARE(page.controller.text(), QStringLiteral("12"));
    }
};

QTEST_MAIN(TestMyTextField)
#include "tst_mytextfield.moc"
