#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The text and selection behind a text field. The page owns it, so the text is still there after
// the field is gone (an input dialog's result is read once the dialog has closed).
class TextController : public QObject
{
    Q_OBJECT
public:
    explicit TextController(QObject *parent = nullptr);
    explicit TextController(const QString &text, QObject *parent = nullptr);

    QString text() const { return m_text; }
    // The selection runs from the anchor to the cursor; both are equal when nothing is selected.
    int anchor() const { return m_anchor; }
    int cursorPosition() const { return m_cursor; }

    // Replaces the text and puts the cursor at its end.
    void setText(const QString &text);
    void clear() { setText(QString()); }
    void setSelection(int anchor, int cursorPosition);
    void setValue(const QString &text, int anchor, int cursorPosition);

Q_SIGNALS:
    void changed();

private:
    QString m_text;
    int m_anchor = 0;
    int m_cursor = 0;
};

// Options of a field, fixed for its life. Every member has an initializer, so designated
// initializers may leave any of them out.
struct MyTextFieldOptions
{
    TextController *controller = nullptr; // required; the field never deletes it
    std::optional<qreal> width{};         // 100 when not given; qInf() takes what the parent allows
    std::optional<int> maxLength{};
    std::optional<int> maxLines{}; // 1 when not given
    QString hint{};
    bool isNumbericFormat = false;
    bool isNumbericAlphaFormat = false;
    // The alphanumeric class plus the rest of the characters of an unquoted e-mail address.
    bool isEmailFormat = false;
    std::optional<QColor> fillColor{}; // white when not given
    QWidget *rightWidget = nullptr;    // the field takes it over
    bool obscureText = false;          // one-line fields only
    bool hasClear = false;
    bool underlined = false;
    bool submitOnClear = false;
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    std::function<void()> onClear{};
    std::optional<int> limitedChineseWordsLength{};
    bool showCountTip = false;
    bool readOnly = false;
    std::optional<Qt::InputMethodHints> keyBoardType{};
};

// The console's one text input. It refuses edits that break its rules instead of cutting them:
// emoji and characters outside a filter are dropped from an edit, and an edit whose result is too
// long leaves the text as it was.
class MyTextField : public QWidget
{
    Q_OBJECT
public:
    explicit MyTextField(const MyTextFieldOptions &options, QWidget *parent = nullptr);
    ~MyTextField() override;

    // Weighted length: each UTF-16 code unit in U+4E00..U+9FA5 counts 2, every other one 1.
    static int calculateStringLength(const QString &text);

    TextController *controller() const { return m_controller; }
    // A QLineEdit for one line, a QPlainTextEdit for more.
    QWidget *editor() const;
    // What assistive technology calls the field where its hint does not say: the label beside it,
    // without the label's closing colon.
    void setSpokenName(const QString &label);
    // A new hint, in the language just chosen; it names the field too unless a spoken name does.
    void setHint(const QString &hint);

    // What an input formatter sees of an edit: the text and the collapsed cursor.
    struct EditingValue
    {
        QString text;
        int cursor = 0;
    };
    using InputFormatter =
        std::function<EditingValue(const EditingValue &oldValue, const EditingValue &newValue)>;

private:
    void buildFormatters();
    void buildLayout(QWidget *box);
    // The editor's padding and height, and the box's, for a line of that height.
    void placeLines(QWidget *box, qreal lineHeight);
    EditingValue format(const EditingValue &newValue) const;
    void _resetText();
    static int _getOffsetfText(const QString &text, int limit);

    void controllerChanged();
    void lineEditChanged();
    void plainEditChanged();
    void selectionMoved();
    void acceptEdit(const QString &text);
    void showValue(const QString &text, int anchor, int cursor);
    void writeController(const QString &text, int anchor, int cursor);
    void refreshEndArea();
    void clearPressed();

    MyTextFieldOptions m_options;
    QPointer<TextController> m_controller;
    bool m_spokenNameSet = false;
    QList<InputFormatter> m_formatters;
    QLineEdit *m_lineEdit = nullptr;
    QPlainTextEdit *m_plainEdit = nullptr;
    QWidget *m_countTip = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_clear = nullptr;
    QWidget *m_gap = nullptr;
    // The last text that passed the rules or was set by the page.
    QString m_acceptedText;
    int m_acceptedCursor = 0;
    bool m_writingEditor = false;
    bool m_writingController = false;
};

namespace Common {

// Named arguments of getTextField, with its defaults.
struct TextFieldArgs
{
    std::optional<QColor> fillColor{};
    bool hasClear = true;
    QString hint{};
    bool isNumbericAlphaFormat = false;
    bool isNumbericFormat = false;
    std::optional<Qt::InputMethodHints> keyBoardType{};
    std::optional<int> limitedChineseWordsLength{};
    bool obscureText = false;
    std::function<void(const QString &)> onChanged{};
    std::function<void()> onClear{};
    std::function<void(const QString &)> onSubmitted{};
    bool readOnly = false;
    QWidget *rightWidget = nullptr;
    bool showCountTip = false;
};

// The usual one-line field: boxed, 100 wide, and clearing submits an empty text when only
// onSubmitted is given.
MyTextField *getTextField(TextController *controller, int maxLength, const TextFieldArgs &args = {},
                          QWidget *parent = nullptr);

} // namespace Common
