/*
 * Builds a text field whose text can change from two sides, the user's editor and the page's
 * TextController, and keeps both equal. A user's edit goes through format(), which applies the
 * rules from buildFormatters(); acceptEdit() then stores it and writes it to the controller. A
 * change of the controller goes through controllerChanged(), which trims it and puts it in the
 * editor with showValue(). The flags m_writingEditor and m_writingController mark the field's own
 * writes, so the two sides do not answer each other in a loop. A refused edit returns to
 * m_acceptedText.
 */
#include "mytextfield.h"

#include "clearbutton.h"
#include "messages.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QValidator>

#include <cmath>
#include <string_view>

TextController::TextController(QObject *parent) : QObject(parent) {}

TextController::TextController(const QString &text, QObject *parent)
    : QObject(parent), m_text(text), m_anchor(int(text.size())), m_cursor(int(text.size()))
{}

void TextController::setText(const QString &text)
{
    setValue(text, int(text.size()), int(text.size()));
}

void TextController::setSelection(int anchor, int cursorPosition)
{
    setValue(m_text, anchor, cursorPosition);
}

// setText() and setSelection() both end here, so the bounds and the signal are handled once. A
// position outside the text moves to its nearer end: for "abc" a cursor of 9 becomes 3 and one of
// -1 becomes 0.
void TextController::setValue(const QString &text, int anchor, int cursorPosition)
{
    const int size = int(text.size());
    anchor = qBound(0, anchor, size);
    cursorPosition = qBound(0, cursorPosition, size);
    // An equal value sends no signal, so the field can write back a state the controller already
    // holds without waking its listeners.
    if (text == m_text && anchor == m_anchor && cursorPosition == m_cursor)
        return;
    m_text = text;
    m_anchor = anchor;
    m_cursor = cursorPosition;
    // Sent after all three members are set, so a listener reads a text and positions that belong
    // together.
    Q_EMIT changed();
}

namespace {

using EditingValue = MyTextField::EditingValue;

constexpr int kFontSize = 13;
constexpr int kBoxHeight = 36;
const QColor kDarkText(0, 0, 0, 222);
const QColor kHintText(0, 0, 0, 111);
const QColor kGrey(0x9E, 0x9E, 0x9E);

// Weight is counted per UTF-16 unit, so "ab哈" weighs 1 + 1 + 2 = 4. A surrogate pair weighs 2, one
// for each half.
int unitWeight(QChar unit)
{
    return unit.unicode() >= 0x4E00 && unit.unicode() <= 0x9FA5 ? 2 : 1;
}

bool isEmoji(char32_t c)
{
    // Both bounds belong to the range. A code point outside the table stays in the text unless
    // isEmojiPart() or the joiner rule in withoutEmoji() takes it.
    static constexpr char32_t ranges[][2] = {
        {0x1F600, 0x1F64F}, {0x1F300, 0x1F5FF}, {0x1F680, 0x1F6FF}, {0x1F700, 0x1F77F},
        {0x1F780, 0x1F7FF}, {0x1F800, 0x1F8FF}, {0x1F900, 0x1F9FF}, {0x1FA00, 0x1FA6F},
        {0x1FA70, 0x1FAFF}, {0x2600, 0x26FF},   {0x2700, 0x27BF},
    };
    for (const auto &range : ranges) {
        if (c >= range[0] && c <= range[1])
            return true;
    }
    return false;
}

// The class is [0-9a-zA-z\.!@#$%^&*]: the range A-z also takes [ \ ] ^ _ and the back quote.
bool isNumbericAlpha(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'z') ||
           std::u32string_view(U".!@#$%^&*").find(c) != std::u32string_view::npos;
}

// "+" and "-" are common in real addresses (ops+night@..., my-company.com).
bool isEmailCharacter(char32_t c)
{
    return isNumbericAlpha(c) || std::u32string_view(U"'+-/=?{|}~").find(c) != std::u32string_view::npos;
}

// Takes the ASCII digits only; QChar::isDigit() would also let through full-width digits and those
// of other scripts.
bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// at and length count UTF-16 units, as QString positions and the cursor do, so dropMarked() can
// compare them directly.
struct CodePoint
{
    char32_t value;
    qsizetype at;
    qsizetype length;
};

// Splits the text so that a surrogate pair is tested and dropped as one. "a😀b" gives a at 0, the
// emoji at 1 with length 2, and b at 3.
QList<CodePoint> codePoints(const QString &text)
{
    QList<CodePoint> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        // A half without its partner becomes a point of length 1, so broken text is still walked
        // to its end and the unit after it is not swallowed.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        points.append({c, i, length});
        i += length;
    }
    return points;
}

// Drops the marked code points; the cursor keeps its place among the kept ones.
EditingValue dropMarked(const EditingValue &value, const QList<CodePoint> &points, const QList<bool> &drop)
{
    EditingValue kept;
    kept.cursor = value.cursor;
    kept.text.reserve(value.text.size());
    // A dropped point pulls the cursor back by those of its units that lay before it. In "a😀b"
    // with the cursor at 3, dropping the emoji takes off min(2, 3 - 1) = 2 and leaves 1; with the
    // cursor at 2, inside the pair, it takes off 1 and also leaves 1. The test uses the original
    // cursor, because p.at is a position in the original text.
    for (qsizetype n = 0; n < points.size(); ++n) {
        const CodePoint &p = points.at(n);
        if (!drop.at(n))
            kept.text.append(QStringView(value.text).mid(p.at, p.length));
        else if (p.at < value.cursor)
            kept.cursor -= int(qMin(p.length, value.cursor - p.at));
    }
    return kept;
}

// Drops every code point that fails the test.
EditingValue keepOnly(const EditingValue &value, bool (*keep)(char32_t))
{
    // With isDigit as the test, "12a3" with the cursor at 4 becomes "123" with the cursor at 3.
    const QList<CodePoint> points = codePoints(value.text);
    QList<bool> drop(points.size());
    for (qsizetype n = 0; n < points.size(); ++n)
        drop[n] = !keep(points.at(n).value);
    return dropMarked(value, points, drop);
}

// What only shapes an emoji and shows nothing alone: the emoji-look selector, the keycap frame
// and the tag letters that spell a region's flag.
bool isEmojiPart(char32_t c)
{
    return c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

// Emoji go with their hidden parts, which would otherwise stay in the text unseen. A joiner goes
// when it joins an emoji; between letters of a script that uses it, it stays.
EditingValue withoutEmoji(const EditingValue &value)
{
    // Emoji and their hidden parts are marked in a first pass, because a joiner can be judged only
    // when the point after it has been marked too. A man, a joiner and a woman, shown as one
    // picture, go together.
    const QList<CodePoint> points = codePoints(value.text);
    QList<bool> drop(points.size());
    for (qsizetype n = 0; n < points.size(); ++n)
        drop[n] = isEmoji(points.at(n).value) || isEmojiPart(points.at(n).value);
    const auto emojiAt = [&](qsizetype n) {
        // The loop below marks joiners in the same list, so a joiner already marked must not count
        // as an emoji for the next one. The places before the first and after the last point count
        // as no emoji.
        return n >= 0 && n < points.size() && drop.at(n) && points.at(n).value != 0x200D;
    };
    for (qsizetype n = 0; n < points.size(); ++n) {
        if (points.at(n).value == 0x200D && (emojiAt(n - 1) || emojiAt(n + 1)))
            drop[n] = true;
    }
    return dropMarked(value, points, drop);
}

// The clear button says which field it empties, so that a screen reader tells them apart.
QString clearName(const QString &field)
{
    const QString clear = Messages::tr(QStringLiteral("clear"));
    return field.isEmpty() ? clear : clear + u' ' + field;
}

// What the operator sees as characters, so an accented letter or a flag counts once.
int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The characters beyond the limit are refused, not the whole edit: of what an edit puts in (a
// paste), the beginning that fits is kept, and the text that was there stays whole.
EditingValue keepWhatFits(const EditingValue &oldValue, const EditingValue &newValue, int limit)
{
    if (characterCount(newValue.text) <= limit)
        return newValue;
    const QString &before = oldValue.text;
    const QString &after = newValue.text;
    // The edit is found by comparing both texts from their two ends: what lies between the common
    // beginning and the common end was put in. With limit 5, pasting XYZ into "abcd" at 2 gives
    // "abXYZcd": prefix and suffix are 2, the kept "abcd" leaves room for 1, and the result is
    // "abXcd" with the cursor at 3.
    qsizetype prefix = 0;
    const qsizetype shorter = qMin(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The bound keeps the end from claiming letters the beginning already has: a third a typed
    // into "aa" gives prefix 2 and suffix 0.
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    // Whole characters only: the edit's bounds move off the middle of one.
    QTextBoundaryFinder bounds(QTextBoundaryFinder::Grapheme, after);
    bounds.setPosition(prefix);
    if (!bounds.isAtBoundary())
        prefix = qMax<qsizetype>(0, bounds.toPreviousBoundary());
    const QString kept = after.left(prefix) + after.right(suffix);
    const int room = limit - characterCount(kept);
    // A text already at the limit has no room, and the old value comes back whole; the callers of
    // format() read that as a refusal.
    if (room <= 0 || prefix > after.size() - suffix)
        return oldValue;
    const QString inserted = after.mid(prefix, after.size() - suffix - prefix);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, inserted);
    qsizetype end = 0;
    // end moves from one character boundary to the next, so the pasted part is not cut inside an
    // accented letter or a flag.
    for (int taken = 0; taken < room && characters.toNextBoundary() != -1; ++taken)
        end = characters.position();
    EditingValue result;
    result.text = after.left(prefix) + inserted.left(end) + after.right(suffix);
    result.cursor = int(prefix + end);
    return result;
}

// Refuses an edit whose result is heavier than the limit; it never shortens the edit.
class CustomLengthLimitingFormatter
{
public:
    explicit CustomLengthLimitingFormatter(int limit) : m_limit(limit) {}

    EditingValue operator()(const EditingValue &oldValue, const EditingValue &newValue) const
    {
        // Measured by weight, not by the characters keepWhatFits() counts: a limit of 20 takes 10
        // Chinese characters or 20 Latin letters.
        return MyTextField::calculateStringLength(newValue.text) <= m_limit ? newValue : oldValue;
    }

private:
    int m_limit;
};

// The height of one line as the editor will lay it out, Chinese fallback font included. Finding
// that font costs a start several milliseconds, so it is measured once, after the first field has
// been drawn; a field drawn before then lays out with its own font's line and is set right then.
QHash<QString, qreal> &measuredLineHeights()
{
    static QHash<QString, qreal> heights;
    return heights;
}

std::optional<qreal> knownLineHeight(const QFont &font)
{
    // The key describes the font with its size, so fields of the same font share one measurement
    // and other fonts get their own.
    const auto found = measuredLineHeights().constFind(font.key());
    if (found == measuredLineHeights().cend())
        return std::nullopt;
    return *found;
}

qreal sampleLineHeight(const QFont &font)
{
    if (const std::optional<qreal> known = knownLineHeight(font))
        return *known;
    QTextLayout layout(QStringLiteral("哈"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    measuredLineHeights().insert(font.key(), line.height());
    return line.height();
}

QFont sizedFont(const QFont &base, int pixelSize)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    return font;
}

class FieldBox : public QWidget
{
public:
    FieldBox(bool underlined, const QColor &fill, QWidget *parent)
        : QWidget(parent), m_underlined(underlined), m_fill(fill)
    {}

    // Runs once, from the event loop, after the box has first been drawn.
    void afterFirstPaint(std::function<void()> action) { m_afterFirstPaint = std::move(action); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The action changes widget heights, which does not belong in a paint event, so a zero
        // timer runs it. std::exchange empties the member, so later paints schedule nothing, and
        // the box as the timer's context drops the call if it is deleted first.
        if (m_afterFirstPaint)
            QTimer::singleShot(0, this, std::exchange(m_afterFirstPaint, {}));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_underlined) {
            QColor line = kGrey;
            line.setAlphaF(0.5);
            painter.setPen(QPen(line, 1));
            // Half a pixel above the bottom edge, a pen 1 wide fills the last pixel row exactly;
            // on the edge itself half the line would fall outside the box.
            painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_fill);
            painter.drawRoundedRect(rect(), 6, 6);
        }
    }

private:
    bool m_underlined;
    QColor m_fill;
    std::function<void()> m_afterFirstPaint;
};

class PlainEditor : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // setViewportMargins() is protected in QAbstractScrollArea; this opens it to placeLines().
    void setPadding(const QMargins &padding) { setViewportMargins(padding); }
};

// Hands each validation to a function that may rewrite the text and the cursor through its
// references; QLineEdit takes over what it finds there unless the answer is Invalid.
class EditValidator : public QValidator
{
public:
    using Check = std::function<State(QString &, int &)>;
    EditValidator(Check check, QObject *parent) : QValidator(parent), m_check(std::move(check)) {}
    State validate(QString &input, int &pos) const override { return m_check(input, pos); }

private:
    Check m_check;
};

QLabel *greyLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(label->font(), pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kGrey);
    label->setPalette(palette);
    return label;
}

} // namespace

MyTextField::MyTextField(const MyTextFieldOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options), m_controller(options.controller)
{
    // A controller made here is a child of the field and goes with it. One given by the page is
    // not taken over; the destructor only disconnects from it.
    if (!m_controller)
        m_controller = new TextController(this);
    buildFormatters();

    auto *box = new FieldBox(options.underlined, options.fillColor.value_or(Qt::white), this);
    // Creates the editor, so it has to run before controllerChanged() at the end writes the first
    // text into it.
    buildLayout(box);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const qreal width = options.width.value_or(100);
    // An infinite width asks for all the room the parent's layout gives; a finite one is fixed,
    // 100 when the options name none.
    const bool stretch = std::isinf(width);
    if (stretch)
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        box->setFixedWidth(qRound(width));
    row->addWidget(box, stretch ? 1 : 0);
    if (options.rightWidget) {
        row->addSpacing(12);
        row->addWidget(options.rightWidget);
        if (!stretch)
            row->addStretch();
    } else if (!stretch) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    connect(m_controller, &TextController::changed, this, &MyTextField::controllerChanged);
    // A controller handed over with a text in it sends no signal for that text, so the first value
    // is fetched by hand.
    controllerChanged();
}

MyTextField::~MyTextField()
{
    // The editor outlives this part of the object while QWidget deletes its children, and loses
    // the focus then: its validator and signals must no longer reach this field.
    if (m_lineEdit)
        m_lineEdit->setValidator(nullptr);
    editor()->disconnect(this);
    if (m_controller)
        m_controller->disconnect(this);
}

QWidget *MyTextField::editor() const
{
    // buildLayout() creates just one of the two editors, so without m_lineEdit the field has
    // m_plainEdit.
    return m_lineEdit ? static_cast<QWidget *>(m_lineEdit) : m_plainEdit;
}

void MyTextField::setSpokenName(const QString &label)
{
    QString name = label.trimmed();
    // The label beside a field may end in a Latin or a full-width colon, which is no part of its
    // spoken name: "Name:" becomes "Name".
    if (name.endsWith(u':') || name.endsWith(u'\uFF1A'))
        name.chop(1);
    editor()->setAccessibleName(name);
    if (m_clear)
        m_clear->setAccessibleName(clearName(name));
    // From now on setHint() changes the placeholder and leaves the spoken names alone.
    m_spokenNameSet = true;
}

void MyTextField::setHint(const QString &hint)
{
    m_options.hint = hint;
    if (m_lineEdit)
        m_lineEdit->setPlaceholderText(hint);
    else
        m_plainEdit->setPlaceholderText(hint);
    if (!m_spokenNameSet) {
        editor()->setAccessibleName(hint);
        if (m_clear)
            m_clear->setAccessibleName(clearName(hint));
    }
}

int MyTextField::calculateStringLength(const QString &text)
{
    int length = 0;
    for (const QChar unit : text)
        length += unitWeight(unit);
    return length;
}

void MyTextField::buildFormatters()
{
    // The order counts: emoji go first, so the limits after them measure a text without emoji, and
    // maxLength comes last, on what the other rules have left.
    m_formatters.append(
        [](const EditingValue &, const EditingValue &newValue) { return withoutEmoji(newValue); });
    // One branch of this chain applies at most. With a character format set,
    // limitedChineseWordsLength adds no rule for typing, though _resetText() still trims by it.
    if (m_options.isNumbericAlphaFormat) {
        m_formatters.append([](const EditingValue &, const EditingValue &newValue) {
            return keepOnly(newValue, isNumbericAlpha);
        });
    } else if (m_options.isEmailFormat) {
        m_formatters.append([](const EditingValue &, const EditingValue &newValue) {
            return keepOnly(newValue, isEmailCharacter);
        });
    } else if (m_options.isNumbericFormat) {
        m_formatters.append(
            [](const EditingValue &, const EditingValue &newValue) { return keepOnly(newValue, isDigit); });
    } else if (m_options.limitedChineseWordsLength) {
        // The option counts Chinese characters, which weigh 2 each, so 10 of them make a limit of
        // 20. _resetText() and the counter double it in the same way and have to stay in step.
        m_formatters.append(CustomLengthLimitingFormatter(2 * *m_options.limitedChineseWordsLength));
    }
    if (const std::optional<int> maxLength = m_options.maxLength) {
        m_formatters.append([limit = *maxLength](const EditingValue &oldValue, const EditingValue &newValue) {
            return keepWhatFits(oldValue, newValue, limit);
        });
    }
}

void MyTextField::placeLines(QWidget *box, qreal lineHeight)
{
    const QMargins padding(6, qRound((kBoxHeight - lineHeight) / 2 - 2), 6,
                           qRound((kBoxHeight - lineHeight) / 2));
    if (m_lineEdit) {
        m_lineEdit->setTextMargins(padding);
        m_lineEdit->setFixedHeight(qCeil(lineHeight) + padding.top() + padding.bottom());
        box->setFixedHeight(kBoxHeight);
        return;
    }
    const int lines = qMax(1, m_options.maxLines.value_or(1));
    // The cast holds because buildLayout() creates m_plainEdit as a PlainEditor.
    static_cast<PlainEditor *>(m_plainEdit)->setPadding(padding);
    // Three lines of 18 make 54 + 7 + 9 = 70 and a box of 72. qMax below keeps the box at least as
    // high as that of a one-line field.
    const int height = qCeil(lines * lineHeight) + padding.top() + padding.bottom();
    m_plainEdit->setFixedHeight(height);
    box->setFixedHeight(qMax(kBoxHeight, height + 2));
}

void MyTextField::buildLayout(QWidget *box)
{
    const QFont editorFont = sizedFont(font(), kFontSize);
    const int lines = qMax(1, m_options.maxLines.value_or(1));

    QWidget *editor = nullptr;
    // A hidden text gets the line editor whatever maxLines says, since QPlainTextEdit has no echo
    // mode.
    if (lines == 1 || m_options.obscureText) {
        m_lineEdit = new QLineEdit(box);
        m_lineEdit->setStyleSheet(QStringLiteral(
            "QLineEdit { border: none; background: transparent; lineedit-password-character: 8226; }"));
        m_lineEdit->setPlaceholderText(m_options.hint);
        m_lineEdit->setReadOnly(m_options.readOnly);
        m_lineEdit->setInputMethodHints(m_options.keyBoardType.value_or(Qt::ImhNone));
        if (m_options.obscureText)
            m_lineEdit->setEchoMode(QLineEdit::Password);
        // The validator works inside QLineEdit's own edit, before textChanged, so
        // lineEditChanged() and the page only hear of a text the rules have been through.
        m_lineEdit->setValidator(new EditValidator(
            [this](QString &input, int &pos) {
                // Undo and redo only go back to texts that were accepted or set by the page.
                if (m_writingEditor || input == m_acceptedText || m_lineEdit->isRedoAvailable())
                    return QValidator::Acceptable;
                const EditingValue value = format({input, pos});
                // The rules left nothing of the edit, as with a letter typed into a digits field;
                // Invalid makes QLineEdit roll it back.
                if (value.text == m_acceptedText)
                    return QValidator::Invalid;
                input = value.text;
                pos = value.cursor;
                return QValidator::Acceptable;
            },
            m_lineEdit));
        connect(m_lineEdit, &QLineEdit::textChanged, this, &MyTextField::lineEditChanged);
        connect(m_lineEdit, &QLineEdit::cursorPositionChanged, this, &MyTextField::selectionMoved);
        connect(m_lineEdit, &QLineEdit::selectionChanged, this, &MyTextField::selectionMoved);
        connect(m_lineEdit, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_acceptedText);
        });
        editor = m_lineEdit;
    } else {
        auto *plainEdit = new PlainEditor(box);
        m_plainEdit = plainEdit;
        plainEdit->setFrameShape(QFrame::NoFrame);
        // Tab moves on to the next control instead of trapping the keyboard in the text.
        plainEdit->setTabChangesFocus(true);
        plainEdit->viewport()->setAutoFillBackground(false);
        // The document's own margin would add to the padding that placeLines() works out.
        plainEdit->document()->setDocumentMargin(0);
        plainEdit->setPlaceholderText(m_options.hint);
        plainEdit->setReadOnly(m_options.readOnly);
        plainEdit->setInputMethodHints(m_options.keyBoardType.value_or(Qt::ImhMultiLine));
        connect(plainEdit, &QPlainTextEdit::textChanged, this, &MyTextField::plainEditChanged);
        connect(plainEdit, &QPlainTextEdit::cursorPositionChanged, this, &MyTextField::selectionMoved);
        connect(plainEdit, &QPlainTextEdit::selectionChanged, this, &MyTextField::selectionMoved);
        editor = plainEdit;
    }
    editor->setFont(editorFont);
    if (const std::optional<qreal> known = knownLineHeight(editorFont)) {
        placeLines(box, *known);
    } else {
        placeLines(box, QFontMetricsF(editorFont).height());
        // box must be the FieldBox made in the constructor, or the cast is wrong. The font is
        // captured by value, so the height is stored under the same key that later fields look up.
        static_cast<FieldBox *>(box)->afterFirstPaint(
            [this, box, editorFont] { placeLines(box, sampleLineHeight(editorFont)); });
    }
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, kDarkText);
    palette.setColor(QPalette::PlaceholderText, kHintText);
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    // Mouse events then pass by the editor, so its hidden text cannot be marked with the mouse.
    if (m_options.readOnly && m_options.obscureText)
        editor->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusProxy(editor);
    // Set after the proxy, so the editor gets it too: Tab reaches the field as a whole, and a click
    // anywhere on its box puts the cursor in it.
    setFocusPolicy(Qt::StrongFocus);
    // Assistive technology calls the field what its hint says; a page whose field has no hint
    // names the editor itself.
    editor->setAccessibleName(m_options.hint);

    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editor, 1, Qt::AlignVCenter);

    // The counter shows weight used against weight allowed, so it needs the limit as well as the
    // flag: with 10 Chinese characters allowed and "ab哈" typed, it reads 4 / 20.
    if (m_options.showCountTip && m_options.limitedChineseWordsLength) {
        m_countTip = new QWidget(box);
        m_countTip->setObjectName(QStringLiteral("countTip"));
        auto *counter = new QHBoxLayout(m_countTip);
        counter->setContentsMargins(0, 0, 0, 0);
        counter->setSpacing(0);
        m_count = greyLabel(QStringLiteral("0"), 10, m_countTip);
        QLabel *separator = greyLabel(QStringLiteral(" / "), 8, m_countTip);
        separator->setContentsMargins(0, 0, 0, 1);
        counter->addWidget(m_count, 0, Qt::AlignVCenter);
        counter->addWidget(separator, 0, Qt::AlignVCenter);
        counter->addWidget(
            greyLabel(QString::number(2 * *m_options.limitedChineseWordsLength), 10, m_countTip), 0,
            Qt::AlignVCenter);
        layout->addWidget(m_countTip, 0, Qt::AlignVCenter);
    }
    if (m_options.hasClear) {
        auto *clear = new ClearButton(box);
        clear->setAccessibleName(clearName(m_options.hint));
        clear->setObjectName(QStringLiteral("clear"));
        connect(clear, &QAbstractButton::clicked, this, &MyTextField::clearPressed);
        m_clear = clear;
        layout->addWidget(m_clear, 0, Qt::AlignVCenter);
    }
    // Keeps the counter off the box's edge; refreshEndArea() shows it while no clear button stands
    // there.
    if (m_countTip) {
        m_gap = new QWidget(box);
        m_gap->setFixedWidth(6);
        layout->addWidget(m_gap);
    }
}

MyTextField::EditingValue MyTextField::format(const EditingValue &newValue) const
{
    // Each rule gets the same old value, the last accepted text and cursor, while the new value
    // passes from rule to rule. A rule refuses by returning the old value, which the rules after
    // it then receive as the new one.
    const EditingValue oldValue{m_acceptedText, m_acceptedCursor};
    EditingValue value = newValue;
    for (const InputFormatter &formatter : m_formatters)
        value = formatter(oldValue, value);
    return value;
}

// A text set by the page does not pass through m_formatters; this weight limit is what applies to
// it, and it shortens the text where the typing rule would refuse the edit.
void MyTextField::_resetText()
{
    if (!m_options.limitedChineseWordsLength || !m_controller)
        return;
    const int limit = 2 * *m_options.limitedChineseWordsLength;
    const QString text = m_controller->text();
    if (calculateStringLength(text) <= limit)
        return;
    // The helper gives the index of the unit at which the weight reaches the limit, and + 1 takes
    // that unit in: with limit 4, "哈哈哈" reaches 4 at index 1, so end is 2 and two characters stay.
    qsizetype end = qMin(qsizetype(_getOffsetfText(text, limit)) + 1, text.size());
    // Never keep half of a surrogate pair.
    if (end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        ++end;
    writeController(text.left(end), int(end), int(end));
}

int MyTextField::_getOffsetfText(const QString &text, int limit)
{
    int sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        sum += unitWeight(text.at(i));
        if (sum >= limit)
            return int(i);
    }
    return int(text.size());
}

void MyTextField::controllerChanged()
{
    if (m_writingController || !m_controller)
        return;
    // May rewrite the controller's text, so text and positions are read from the controller only
    // after it.
    _resetText();
    const QString text = m_controller->text();
    m_acceptedText = text;
    showValue(text, m_controller->anchor(), m_controller->cursorPosition());
    refreshEndArea();
}

// The validator has already applied the rules, so the editor's text is accepted as it stands.
void MyTextField::lineEditChanged()
{
    if (!m_writingEditor)
        acceptEdit(m_lineEdit->text());
}

// A QPlainTextEdit has no validator, so an edit that breaks a rule is undone right after it.
void MyTextField::plainEditChanged()
{
    if (m_writingEditor)
        return;
    const EditingValue edited{m_plainEdit->toPlainText(), m_plainEdit->textCursor().position()};
    // QPlainTextEdit also sends textChanged when only the formatting changed; the page must not
    // get onChanged for that.
    if (edited.text == m_acceptedText)
        return;
    // Undo and redo only go back to texts that were accepted or set by the page.
    if (!m_plainEdit->document()->isRedoAvailable()) {
        const EditingValue value = format(edited);
        // Nothing of the edit is left, so the accepted text and cursor are put back and the page
        // is not told.
        if (value.text == m_acceptedText) {
            showValue(m_acceptedText, m_acceptedCursor, m_acceptedCursor);
            return;
        }
        if (value.text != edited.text)
            showValue(value.text, value.cursor, value.cursor);
    }
    // Reads the editor again, because showValue() may have replaced the edited text with what the
    // rules left of it.
    acceptEdit(m_plainEdit->toPlainText());
}

void MyTextField::selectionMoved()
{
    if (m_writingEditor)
        return;
    int anchor = 0;
    int cursor = 0;
    if (m_lineEdit) {
        // The cursor can be reported before the text change that moved it. Passing it on now would
        // pair the old text with a new position; acceptEdit() sends both once the text is
        // accepted.
        if (m_lineEdit->text() != m_acceptedText)
            return;
        cursor = m_lineEdit->cursorPosition();
        anchor = cursor;
        // The controller needs the end of the selection that the cursor is not on. With 2 to 5
        // selected and the cursor at 2, the anchor is 5.
        if (m_lineEdit->hasSelectedText())
            anchor = m_lineEdit->selectionStart() == cursor ? m_lineEdit->selectionEnd()
                                                            : m_lineEdit->selectionStart();
    } else {
        if (m_plainEdit->toPlainText() != m_acceptedText)
            return;
        const QTextCursor textCursor = m_plainEdit->textCursor();
        cursor = textCursor.position();
        anchor = textCursor.anchor();
    }
    m_acceptedCursor = cursor;
    writeController(m_acceptedText, anchor, cursor);
}

void MyTextField::acceptEdit(const QString &text)
{
    m_acceptedText = text;
    if (m_lineEdit) {
        m_acceptedCursor = m_lineEdit->cursorPosition();
        writeController(text, m_acceptedCursor, m_acceptedCursor);
    } else {
        const QTextCursor textCursor = m_plainEdit->textCursor();
        m_acceptedCursor = textCursor.position();
        writeController(text, textCursor.anchor(), m_acceptedCursor);
    }
    refreshEndArea();
    // Comes last, so a page that reads the controller in onChanged finds the new text there.
    if (m_options.onChanged)
        m_options.onChanged(text);
}

void MyTextField::showValue(const QString &text, int anchor, int cursor)
{
    // While the flag is up, the validator lets the text through unchecked and the editor's change
    // and cursor handlers return at once.
    m_writingEditor = true;
    if (m_lineEdit) {
        // setText() clears the undo history, so it is called only for a different text; the same
        // goes for setPlainText() below.
        if (m_lineEdit->text() != text)
            m_lineEdit->setText(text);
        // A negative length selects backwards: anchor 5 and cursor 2 become setSelection(5, -3),
        // which leaves the cursor at 2.
        if (anchor == cursor)
            m_lineEdit->setCursorPosition(cursor);
        else
            m_lineEdit->setSelection(anchor, cursor - anchor);
    } else {
        if (m_plainEdit->toPlainText() != text)
            m_plainEdit->setPlainText(text);
        QTextCursor textCursor = m_plainEdit->textCursor();
        // The first call moves both ends, the second, with KeepAnchor, the cursor alone, so a
        // selection keeps its direction.
        textCursor.setPosition(qBound(0, anchor, int(text.size())));
        textCursor.setPosition(qBound(0, cursor, int(text.size())), QTextCursor::KeepAnchor);
        m_plainEdit->setTextCursor(textCursor);
    }
    m_acceptedCursor = cursor;
    m_writingEditor = false;
}

void MyTextField::writeController(const QString &text, int anchor, int cursor)
{
    if (!m_controller)
        return;
    // setValue() sends changed() before it returns, so the flag must be up around the call for
    // controllerChanged() to skip the field's own write.
    m_writingController = true;
    m_controller->setValue(text, anchor, cursor);
    m_writingController = false;
}

void MyTextField::refreshEndArea()
{
    // The clear button and the gap take turns at the right end: an empty field shows the gap, a
    // filled one the button if the field has one.
    const bool clearShown = m_clear && !m_acceptedText.isEmpty();
    if (m_countTip)
        m_count->setText(QString::number(calculateStringLength(m_acceptedText)));
    if (m_clear)
        m_clear->setVisible(clearShown);
    if (m_gap)
        m_gap->setVisible(!clearShown);
}

void MyTextField::clearPressed()
{
    if (m_controller) {
        m_controller->clear();
    } else {
        m_acceptedText.clear();
        showValue(QString(), 0, 0);
        refreshEndArea();
    }
    // At most one callback runs: onClear, else onChanged with an empty text, else onSubmitted if
    // submitOnClear is set. A page that gives onClear gets no onChanged for the click.
    if (m_options.onClear)
        m_options.onClear();
    else if (m_options.onChanged)
        m_options.onChanged(QString());
    else if (m_options.submitOnClear && m_options.onSubmitted)
        m_options.onSubmitted(QString());
}

namespace Common {

// Builds a field from the shorter argument list. Such a field has a character limit and a filled
// box, white unless args names a colour, and its clear button submits an empty text when the page
// gives neither onClear nor onChanged. Without a parent the caller owns the field.
MyTextField *getTextField(TextController *controller, int maxLength, const TextFieldArgs &args,
                          QWidget *parent)
{
    MyTextFieldOptions options;
    options.controller = controller;
    options.maxLength = maxLength;
    options.hint = args.hint;
    options.isNumbericFormat = args.isNumbericFormat;
    options.isNumbericAlphaFormat = args.isNumbericAlphaFormat;
    options.fillColor = args.fillColor.value_or(Qt::white);
    options.rightWidget = args.rightWidget;
    options.obscureText = args.obscureText;
    options.hasClear = args.hasClear;
    options.underlined = false;
    options.submitOnClear = true;
    options.onChanged = args.onChanged;
    options.onSubmitted = args.onSubmitted;
    options.onClear = args.onClear;
    options.limitedChineseWordsLength = args.limitedChineseWordsLength;
    options.showCountTip = args.showCountTip;
    options.readOnly = args.readOnly;
    options.keyBoardType = args.keyBoardType;
    return new MyTextField(options, parent);
}

} // namespace Common
