#include "addgroup.h"

#include "common.h"
#include "conv.h"
#include "groupcalls.h"
#include "grouplist.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "toast.h"
#include "ui/labels.h"
#include "ui/mybutton.h"
#include "ui/myclickable.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/scrollarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int minCount = 1;
constexpr int maxCount = 16;

// Both fields are boxed in light grey and as wide as the form.
MyTextFieldOptions fieldOptions(TextController *controller, int maxLength)
{
    MyTextFieldOptions options;
    options.controller = controller;
    options.width = qInf();
    options.maxLength = maxLength;
    options.fillColor = QColor(0xFFEEEEEE);
    options.submitOnClear = true;
    return options;
}

class AddGroupPageState : public BasePageWidgetState
{
public:
    // Texts stay empty here, because build looks them up and so also follows a language switch.
    // Nothing has to be fetched, so the page counts as loaded from the start.
    explicit AddGroupPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        auto *form = new QWidget;
        form->setMaximumWidth(560);
        auto *rows = new QVBoxLayout(form);
        rows->setContentsMargins(24, 24, 24, 24);
        rows->setSpacing(8);

        auto *nameTitle = new QHBoxLayout;
        nameTitle->setSpacing(4);
        m_nameLabel = plainLabel(QString(), 14, QColor::fromRgba(Manager::clrTitle));
        nameTitle->addWidget(m_nameLabel);
        nameTitle->addWidget(plainLabel(QStringLiteral("*"), 14, Palette::red));
        nameTitle->addStretch(1);
        rows->addLayout(nameTitle);
        // This slot keeps the name field's place between its title and the rules, since the field
        // itself is deleted and made anew later.
        m_nameSlot = new QVBoxLayout;
        m_nameSlot->setContentsMargins(0, 0, 0, 0);
        rows->addLayout(m_nameSlot);
        m_rules = Common::getDescptionTextStyle(QString(), 12);
        m_rules->setWordWrap(true);
        rows->addWidget(m_rules);
        rows->addSpacing(12);
        m_countLabel = plainLabel(QString(), 14, QColor::fromRgba(Manager::clrTitle));
        rows->addWidget(m_countLabel);
        rows->addWidget(_countField());
        rows->addSpacing(24);
        m_submit = new MyButton(QString(), [this] { _submit(); });
        m_submit->setObjectName(QStringLiteral("submit"));
        m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rows->addWidget(m_submit);
        rows->addStretch(1);

        QScrollArea *scroll = plainScrollArea(page);
        scroll->setWidget(form);
        m_body = scroll;
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("creategroup"));
        m_nameLabel->setText(Messages::tr(QStringLiteral("gname_or_prefix")));
        m_rules->setText(Messages::tr(QStringLiteral("gname_rules")));
        m_countLabel->setText(Messages::tr(QStringLiteral("num_of_create")));
        m_countField->setSpokenName(m_countLabel->text());
        m_submit->setText(Messages::tr(QStringLiteral("submit")));
        _placeNameField();
        body = m_body;
    }

private:
    // Field options are fixed for a field's life, so a new limit means a new field.
    void _placeNameField()
    {
        const int limit = m_count->text() == u"1" ? 8 : 6;
        const QString hint = Messages::tr(QStringLiteral("gname"));
        if (m_nameField && m_nameLimit == limit && m_nameHint == hint)
            return;
        delete m_nameField;
        MyTextFieldOptions options = fieldOptions(m_name, 24);
        options.hint = hint;
        options.hasClear = true;
        options.limitedChineseWordsLength = limit;
        options.showCountTip = true;
        // The last field of a one-action page: Return submits, clearing only clears.
        options.onSubmitted = [this](const QString &) { _submit(); };
        options.submitOnClear = false;
        m_nameField = new MyTextField(options);
        m_nameField->setObjectName(QStringLiteral("name"));
        m_nameSlot->addWidget(m_nameField);
        m_nameLimit = limit;
        m_nameHint = hint;
    }

    QWidget *_countField()
    {
        auto *controls = new QWidget;
        auto *row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 4, 0);
        row->setSpacing(4);
        // The outer captures are by reference, as the lambda runs only inside this method; the
        // click handlers outlive it and so copy their step.
        const auto picture = [&](const char *name, const char *asset, int step) {
            auto *image = new QLabel;
            image->setPixmap(Pixmaps::tinted(
                Pixmaps::toHeight(QString::fromLatin1(asset), 24, page()->devicePixelRatioF()),
                Palette::blue));
            // Stepping past an end changes nothing: minus at 1 asks for 0 and plus at 16 asks for
            // 17, and _setCount brings both back into range.
            auto *button = new MyClickable(image, [this, step] { _setCount(_count() + step); },
                                           {Qt::transparent, QColor(0xFFEEEEEE), CornerRadii::all(4), {}});
            button->setObjectName(QString::fromLatin1(name));
            button->setAccessibleName(step < 0 ? QStringLiteral("-1") : QStringLiteral("+1"));
            row->addWidget(button);
        };
        picture("minus", ":/images/dec.png", -1);
        picture("plus", ":/images/add.png", +1);
        for (int preset : {1, 8, 16}) {
            MyButton *button =
                Common::getStyleButton1(QString::number(preset), [this, preset] { _setCount(preset); });
            button->setObjectName(QStringLiteral("count%1").arg(preset));
            row->addWidget(button);
        }

        MyTextFieldOptions options = fieldOptions(m_count, 2);
        options.isNumbericFormat = true;
        // The number changes only through the buttons, so it cannot leave the range by typing.
        options.readOnly = true;
        options.rightWidget = controls;
        auto *field = new MyTextField(options);
        field->setObjectName(QStringLiteral("count"));
        m_countField = field;
        return field;
    }

    int _count() const
    {
        // The bounds are applied to the 64-bit value before the cast, so a large number cannot
        // wrap around in int.
        return int(std::clamp<qint64>(Conv::intValOfText(m_count->text()), minCount, maxCount));
    }

    void _setCount(int count)
    {
        m_count->setText(QString::number(qBound(minCount, count, maxCount)));
        // The new count may change the name limit, which _placeNameField picks up in build.
        setState();
    }

    void _submit()
    {
        // Return reaches here past the button, which is busy while an answer is on its way.
        if (m_submit->isBusy())
            return;
        const QString name = m_name->text().trimmed();
        if (name.isEmpty()) {
            Toast::show(Messages::tr(QStringLiteral("invalid_gname")));
            return;
        }
        GroupCalls::addGroup(name, m_count->text(), this, m_submit->busyUntil([this](const Answer<> &rsp) {
            Toast::show(rsp.msg);
            if (!rsp.isSuccess())
                return;
            GroupListPage::groupsChanged();
            _close();
        }));
    }

    // The frame's back control leads menu pages home; after a success the operator goes back to
    // the page below instead, where a group list already shows the new groups. Opened from the
    // menu with nothing below, home it is.
    void _close()
    {
        // The answer can arrive after the operator has left; going back or home then would disturb
        // another page.
        if (!Navigator::isShown(page()))
            return;
        if (!Navigator::backFrom(page(), 1))
            Common::gotoHome();
    }

    TextController *m_name = new TextController(QStringLiteral("Group"), this);
    TextController *m_count = new TextController(QStringLiteral("1"), this);
    QWidget *m_body = nullptr;
    QLabel *m_nameLabel = nullptr;
    QVBoxLayout *m_nameSlot = nullptr;
    MyTextField *m_nameField = nullptr;
    MyTextField *m_countField = nullptr;
    // Limit and hint of the field now shown; _placeNameField compares with them to avoid a
    // needless rebuild.
    int m_nameLimit = 0;
    QString m_nameHint;
    QLabel *m_rules = nullptr;
    QLabel *m_countLabel = nullptr;
    MyButton *m_submit = nullptr;
};

} // namespace

AddGroupPage::AddGroupPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<AddGroupPageState>(this));
}
