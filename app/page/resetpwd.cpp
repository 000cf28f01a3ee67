#include "resetpwd.h"

#include "accountcalls.h"
#include "common.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "toast.h"
#include "ui/fonts.h"
#include "ui/myclickable.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/scrollarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// QColor's constructor from a plain number ignores the alpha byte, so both colours are opaque
// whatever their first two digits say. A translucent colour needs QColor::fromRgba, as in
// fieldTitle().
const QColor fieldFill{0xFFE0E0E0};
const QColor validGreen{0xFF4CAF50};

// Plain text format keeps a translation containing < or & from being read as markup. The label has
// no parent yet; the layout or widget that takes it in becomes responsible for it.
QLabel *textLabel(int size, const QColor &colour, const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::pixelFont(label->font(), size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

class ResetPwdPageState : public BasePageWidgetState
{
public:
    explicit ResetPwdPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        auto *form = new QWidget;
        form->setMaximumWidth(480);
        auto *rows = new QVBoxLayout(form);
        rows->setContentsMargins(24, 24, 24, 24);
        rows->setSpacing(8);

        m_oldTitle = fieldTitle(rows, false);
        m_oldField = field(m_old, "oldPwd", {});
        rows->addWidget(m_oldField);
        rows->addSpacing(12);
        m_newTitle = fieldTitle(rows, true);
        m_newField = field(m_new, "newPwd", [this](const QString &text) {
            m_newValid = m_rule.match(text).hasMatch();
            setState();
        });
        rows->addWidget(m_newField);
        m_newMark = mark(rows, "newPwdMark");
        rows->addSpacing(12);
        m_againTitle = fieldTitle(rows, true);
        m_againField = field(
            m_again, "againPwd",
            [this](const QString &text) {
                m_againValid = m_rule.match(text).hasMatch() && text == m_new->text();
                setState();
            },
            // Return in the last field submits, as the bar does, busy or not.
            [this](const QString &) { m_submit->click(); });
        rows->addWidget(m_againField);
        m_againMark = mark(rows, "againPwdMark");
        rows->addSpacing(24);

        m_submitText = textLabel(16, Qt::white);
        m_submitText->setAlignment(Qt::AlignCenter);
        m_submit = new MyClickable(
            m_submitText, [this] { _onSubmit(); },
            {Palette::blue, Palette::blue.lighter(125), CornerRadii::all(6), QMargins(12, 12, 12, 12)});
        m_submit->setObjectName(QStringLiteral("submit"));
        rows->addWidget(m_submit);
        rows->addStretch(1);

        QScrollArea *scroll = plainScrollArea(page);
        scroll->setWidget(form);
        m_body = scroll;
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("changepwd"));
        const QString rule = Messages::tr(QStringLiteral("setpwd_4"));
        m_oldTitle.name->setText(Messages::tr(QStringLiteral("setpwd_1")));
        m_newTitle.name->setText(Messages::tr(QStringLiteral("setpwd_2")));
        m_newTitle.rule->setText(rule);
        m_againTitle.name->setText(Messages::tr(QStringLiteral("setpwd_3")));
        m_againTitle.rule->setText(rule);
        // The spoken names are read back from the title labels, so these lines must come after the
        // labels have their text in the current language.
        m_oldField->setSpokenName(m_oldTitle.name->text());
        m_newField->setSpokenName(m_newTitle.name->text());
        m_againField->setSpokenName(m_againTitle.name->text());
        showMark(m_newMark, m_new, m_newValid);
        showMark(m_againMark, m_again, m_againValid);
        m_submitText->setText(Messages::tr(QStringLiteral("submit")));
        body = m_body;
    }

private:
    // The rule label stays null for a title made without one, as for the old password; build()
    // therefore sets a rule on the other two only.
    struct FieldTitle
    {
        QLabel *name = nullptr;
        QLabel *rule = nullptr;
    };

    // 6 to 32 ASCII letters, digits and !@#$%^&*, with at least one letter and one digit.
    const QRegularExpression m_rule{QRegularExpression::anchoredPattern(
        QStringLiteral("(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9!@#$%^&*]{6,32}"))};
    TextController *m_old = new TextController(this);
    TextController *m_new = new TextController(this);
    TextController *m_again = new TextController(this);
    // Both flags start false, yet no mark shows at first, since showMark() hides it for an empty
    // field.
    bool m_newValid = false;
    bool m_againValid = false;

    QWidget *m_body = nullptr;
    FieldTitle m_oldTitle;
    FieldTitle m_newTitle;
    FieldTitle m_againTitle;
    MyTextField *m_oldField = nullptr;
    MyTextField *m_newField = nullptr;
    MyTextField *m_againField = nullptr;
    QLabel *m_newMark = nullptr;
    QLabel *m_againMark = nullptr;
    QLabel *m_submitText = nullptr;
    MyClickable *m_submit = nullptr;

    static FieldTitle fieldTitle(QVBoxLayout *rows, bool withRule)
    {
        // The line's labels have no parent until addLayout() joins the line to the form's layout,
        // which then makes them children of the form.
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        FieldTitle title;
        // The alpha 0xCC is 204 of 255, so this is black at 80 percent.
        title.name = textLabel(14, QColor::fromRgba(0xCC000000));
        line->addWidget(title.name, 0, Qt::AlignBaseline);
        if (withRule) {
            title.rule = textLabel(12, Palette::secondaryText);
            line->addWidget(title.rule, 0, Qt::AlignBaseline);
        }
        line->addWidget(textLabel(14, Palette::red, QStringLiteral("*")), 0, Qt::AlignBaseline);
        line->addStretch(1);
        rows->addLayout(line);
        return title;
    }

    static MyTextField *field(TextController *controller, const char *name,
                              std::function<void(const QString &)> onChanged,
                              std::function<void(const QString &)> onSubmitted = {})
    {
        MyTextFieldOptions options;
        options.controller = controller;
        options.width = qInf();
        options.maxLength = 32;
        options.isNumbericAlphaFormat = true;
        options.fillColor = fieldFill;
        options.obscureText = true;
        options.hasClear = true;
        options.submitOnClear = true;
        options.onChanged = std::move(onChanged);
        options.onSubmitted = std::move(onSubmitted);
        options.limitedChineseWordsLength = 16;
        options.showCountTip = true;
        auto *field = new MyTextField(options);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    }

    static QLabel *mark(QVBoxLayout *rows, const char *name)
    {
        QLabel *label = textLabel(10, Palette::red);
        label->setObjectName(QString::fromLatin1(name));
        rows->addWidget(label);
        return label;
    }

    static void showMark(QLabel *mark, TextController *field, bool valid)
    {
        // Text and colour are set even while the mark is hidden, so it is right as soon as the
        // first character makes it visible.
        mark->setVisible(!field->text().isEmpty());
        mark->setText(Messages::tr(valid ? QStringLiteral("valid") : QStringLiteral("invalid")));
        QPalette palette = mark->palette();
        palette.setColor(QPalette::WindowText, valid ? validGreen : Palette::red);
        mark->setPalette(palette);
    }

    void _onSubmit()
    {
        const QString oldPwd = m_old->text().trimmed();
        const QString newPwd = m_new->text().trimmed();
        const QString again = m_again->text().trimmed();
        const char *problem = nullptr;
        if (oldPwd.isEmpty())
            problem = "mp_p1";
        else if (newPwd != again)
            problem = "mp_p2";
        else if (!m_rule.match(newPwd).hasMatch() || !m_rule.match(again).hasMatch())
            problem = "mp_p3";
        if (problem) {
            Toast::show(Messages::tr(QString::fromLatin1(problem)));
            return;
        }
        Toast::show(Messages::tr(QStringLiteral("loading")), 20);
        AccountCalls::modifySelfPwd(oldPwd, newPwd, this, m_submit->busyUntil([this](const Answer<> &rsp) {
            Toast::show(rsp.msg);
            if (rsp.isSuccess())
                Navigator::backFrom(page(), 1);
        }));
    }
};

} // namespace

ResetPwdPage::ResetPwdPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    // Done in the body, when the base class is complete, because the state's constructor already
    // gives the page a child widget. The page takes the state over through the unique_ptr.
    setPageState(std::make_unique<ResetPwdPageState>(this));
}
