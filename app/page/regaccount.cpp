#include "regaccount.h"

#include "accountcalls.h"
#include "basepage.h"
#include "common.h"
#include "const.h"
#include "manager.h"
#include "messages.h"
#include "mylogin.h"
#include "navigator.h"
#include "toast.h"
#include "ui/elidedlabel.h"
#include "ui/fonts.h"
#include "ui/mybutton.h"
#include "ui/myclickable.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/scrollarea.h"
#include "ui/wheelpicker.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int sheetHeight = 300;
constexpr int formWidth = 640;
// The icon column; the note under the rows starts where the fields do.
constexpr int iconSpace = 36;

// "+8", "0", "-5": the form of the time zone labels.
QString timeZoneLabel(int hours)
{
    // Zero gets no plus sign. The list and the machine's own zone both go through here, so the two
    // can be compared as plain strings.
    return hours >= 1 ? u'+' + QString::number(hours) : QString::number(hours);
}

// Built once, on the first call, from "+12" down to "-12". A label's position is also its row on
// the wheel, so "+8" is row 4.
const QStringList &timeZoneLabels()
{
    static const QStringList labels = [] {
        QStringList list;
        for (int hours = 12; hours >= -12; --hours)
            list.append(timeZoneLabel(hours));
        return list;
    }();
    return labels;
}

// Whole hours of the machine's offset, cut towards zero: +5:30 gives "+5", -3:30 gives "-3".
QString machineTimeZone()
{
    // The offset is the one in force today, daylight saving included. It can fall outside the
    // list: a machine 13 hours ahead yields "+13", which firstProblem refuses until a listed zone
    // is picked.
    return timeZoneLabel(QDateTime::currentDateTime().offsetFromUtc() / 3600);
}

QLabel *textLabel(const QString &text, int size, const QColor &colour, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::pixelFont(label->font(), size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void setColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

class RegAccountPagetate : public QObject
{
public:
    explicit RegAccountPagetate(RegAccountPage *page)
        : QObject(page), m_page(page), m_service(LoginPage::serviceOf(page->request())),
          m_placeholder(Messages::tr(QStringLiteral("country_or_region")))
    {
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new MyAppBar(Messages::tr(QStringLiteral("createnewacct")), page));
        column->addWidget(_getListView(), 1);
        _init();
    }

private:
    RegAccountPage *m_page;
    // The service the account is created at.
    const QString m_service;
    MyButton *m_signUp = nullptr;
    TextController *m_email = new TextController(this);
    TextController *m_password = new TextController(this);
    TextController *m_password2 = new TextController(this);
    TextController *m_name = new TextController(this);
    // Doubles as the mark for "no country chosen": setState and _pickCountry compare the shown
    // text with it.
    const QString m_placeholder;
    // Empty until a country is chosen. It changes together with m_countryText, but only the code
    // is checked and sent.
    QString m_countryCode;
    QString m_countryText;
    // Kept in label form, such as "+8", and turned into a number only when the request is built.
    QString m_timeZone;

    ElidedLabel *m_countryLabel = nullptr;
    QLabel *m_timeZoneLabel = nullptr;

    QWidget *_getListView()
    {
        auto *form = new QWidget;
        form->setMaximumWidth(formWidth);
        auto *rows = new QVBoxLayout(form);
        rows->setContentsMargins(0, 24, 0, 24);
        rows->setSpacing(16);

        MyTextFieldOptions email = fieldOptions(m_email, QStringLiteral("email"));
        email.isEmailFormat = true;
        email.keyBoardType = Qt::ImhEmailCharactersOnly;
        rows->addLayout(row(QStringLiteral(":/images/about.png"), field(email, "email"), Palette::blue));

        MyTextFieldOptions password = fieldOptions(m_password, QStringLiteral("password"));
        password.isNumbericAlphaFormat = true;
        password.obscureText = true;
        rows->addLayout(row(QStringLiteral(":/images/pwd.png"), field(password, "password")));
        password.controller = m_password2;
        MyTextField *again = field(password, "password2");
        // It looks like the first password field, but a screen reader must tell the two apart.
        again->setSpokenName(Messages::tr(QStringLiteral("password_again")));
        rows->addLayout(row(QStringLiteral(":/images/pwd.png"), again));

        MyTextFieldOptions name = fieldOptions(m_name, QStringLiteral("nickname"));
        // Return in the last field signs up, as the button does, busy or not.
        name.onSubmitted = [this](const QString &) { m_signUp->click(); };
        rows->addLayout(row(QStringLiteral(":/images/name.png"), field(name, "name")));
        rows->addLayout(row(QStringLiteral(":/images/country.png"), countryAndTimeZone()));

        QLabel *note = Common::getDescptionTextStyle(Messages::tr(QStringLiteral("sel_country")), 12);
        note->setWordWrap(true);
        note->setContentsMargins(iconSpace, 0, 0, 0);
        rows->addWidget(note);
        rows->addSpacing(8);

        MyButtonOptions look;
        look.fontSize = 16;
        look.padding = QMargins(12, 12, 12, 12);
        m_signUp = new MyButton(
            Messages::tr(QStringLiteral("signup")), [this] { _reg(); }, look);
        m_signUp->setObjectName(QStringLiteral("signup"));
        m_signUp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rows->addWidget(m_signUp);
        rows->addStretch(1);

        auto *canvas = new QWidget;
        auto *centred = new QHBoxLayout(canvas);
        centred->setContentsMargins(24, 0, 24, 0);
        centred->addStretch(1);
        centred->addWidget(form, 100);
        centred->addStretch(1);
        QScrollArea *scroll = plainScrollArea();
        scroll->setWidget(canvas);
        return scroll;
    }

    static MyTextFieldOptions fieldOptions(TextController *controller, const QString &hintKey)
    {
        MyTextFieldOptions options;
        options.controller = controller;
        options.width = qInf();
        // Equals the longest email firstProblem admits. The shorter password limit of 24 is
        // enforced there, not here.
        options.maxLength = 32;
        options.hint = Messages::tr(hintKey);
        options.hasClear = true;
        options.limitedChineseWordsLength = 16;
        options.showCountTip = true;
        return options;
    }

    static MyTextField *field(const MyTextFieldOptions &options, const char *name)
    {
        auto *field = new MyTextField(options);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    }

    static QHBoxLayout *row(const QString &icon, QWidget *content, std::optional<QColor> tint = std::nullopt)
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *picture = new QLabel;
        QPixmap pixmap = Pixmaps::toHeight(icon, 24, 2.0);
        picture->setPixmap(tint ? Pixmaps::tinted(pixmap, *tint) : pixmap);
        // Icon width plus spacing must add up to iconSpace, here 24 + 12 = 36, or the note below
        // the rows no longer lines up with the fields.
        picture->setFixedWidth(iconSpace - row->spacing());
        picture->setAlignment(Qt::AlignCenter);
        row->addWidget(picture);
        row->addWidget(content, 1);
        return row;
    }

    QWidget *countryAndTimeZone()
    {
        MyClickableOptions box;
        box.background = Qt::white;
        box.pressedBackground = Palette::lightGrey;
        box.radii = CornerRadii::all(6);
        box.padding = QMargins(10, 0, 10, 0);

        // A country title may be longer than its box: it is cut with an ellipsis, never wrapped.
        m_countryLabel = new ElidedLabel(QString(), 13, Palette::darkText);
        m_countryLabel->setObjectName(QStringLiteral("countryText"));
        // Leaves the text's own width out of the layout, so a long country title cannot push the
        // box wider than its half of the row.
        m_countryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_countryLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *country = new MyClickable(
            m_countryLabel, [this] { _pickCountry(); }, box);
        country->setObjectName(QStringLiteral("country"));
        country->setFixedHeight(36);

        auto *zone = new QWidget;
        auto *zoneRow = new QHBoxLayout(zone);
        zoneRow->setContentsMargins(0, 0, 0, 0);
        zoneRow->setSpacing(4);
        zoneRow->addWidget(textLabel(Messages::tr(QStringLiteral("timezone")), 12, Palette::grey));
        m_timeZoneLabel = textLabel(QString(), 14, Qt::black);
        m_timeZoneLabel->setObjectName(QStringLiteral("timezoneText"));
        zoneRow->addWidget(m_timeZoneLabel);
        zoneRow->addStretch(1);
        auto *timeZone = new MyClickable(
            zone, [this] { _pickTimeZone(); }, box);
        timeZone->setObjectName(QStringLiteral("timezone"));
        timeZone->setFixedHeight(36);

        auto *boxes = new QWidget;
        auto *pair = new QHBoxLayout(boxes);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(12);
        pair->addWidget(country, 1);
        pair->addWidget(timeZone, 1);
        return boxes;
    }

    void _init()
    {
        m_countryText = m_placeholder;
        m_timeZone = machineTimeZone();
        Manager::instance().getAllCountry(m_service);
        setState();
    }

    // Brings both labels in line with the state. Call it after any change to m_countryText or
    // m_timeZone, as nothing else refreshes them.
    void setState()
    {
        const bool chosen = m_countryText != m_placeholder;
        m_countryLabel->setText(m_countryText);
        setColour(m_countryLabel, chosen ? QColor(Qt::black) : Palette::grey);
        m_timeZoneLabel->setText(m_timeZone);
    }

    void _pickCountry()
    {
        // A copy taken when the box is clicked. The callbacks hold it too, so a wheel index still
        // points at the title shown even if the manager's list changes while the sheet is open.
        const QList<COUNTRY> countries = Manager::instance().countries;
        QStringList titles;
        for (const COUNTRY &country : countries)
            titles.append(country.getTitle());
        const auto choose = [this, countries](int index) {
            // Also covers an empty list: closing the sheet then calls choose(0), which changes
            // nothing, and sign-up goes on reporting reg_p6.
            if (index < 0 || index >= countries.size())
                return;
            m_countryCode = countries.at(index).code;
            m_countryText = countries.at(index).getTitle();
            setState();
        };
        // Closing the sheet without turning the wheel takes the first country.
        const auto closed = [this, choose] {
            if (m_countryText == m_placeholder)
                choose(0);
        };
        // The placeholder is not among the titles, so indexOf gives -1 and the wheel starts at row
        // 0. A country chosen earlier is found again by its title.
        WheelPicker::showSheet(this, Messages::tr(QStringLiteral("country_or_region")), titles,
                               qMax(0, titles.indexOf(m_countryText)), sheetHeight, choose, closed);
    }

    void _pickTimeZone()
    {
        const QStringList &labels = timeZoneLabels();
        // The close callback is empty because a zone is already set from the machine; closing
        // without turning the wheel keeps it. A zone missing from the list opens the wheel at row
        // 0, "+12".
        WheelPicker::showSheet(this, Messages::tr(QStringLiteral("timezone")), labels,
                               qMax(0, labels.indexOf(m_timeZone)), sheetHeight,
                               [this, labels](int index) {
                                   m_timeZone = labels.at(index);
                                   setState();
                               },
                               {});
    }

    // The translation key of the first rule the input breaks, in the order the operator is told.
    const char *firstProblem(const QString &email, const QString &password, const QString &password2,
                             const QString &name) const
    {
        if (!RegAccountPage::isEmail(email) || email.size() < 6 || email.size() > 32)
            return "reg_p1";
        // Comes before the comparison, since two empty passwords are equal and would otherwise be
        // reported as a wrong length.
        if (password.isEmpty() || password2.isEmpty())
            return "reg_p2";
        if (password != password2)
            return "reg_p3";
        // Both entries are known to be equal by now, so measuring one is enough.
        if (password.size() < 6 || password.size() > 24)
            return "reg_p4";
        if (name.isEmpty())
            return "reg_p5";
        if (m_countryCode.isEmpty())
            return "reg_p6";
        if (!timeZoneLabels().contains(m_timeZone))
            return "reg_p7";
        // Null means every rule holds; _reg relies on that to go on.
        return nullptr;
    }

    void _reg()
    {
        const QString email = m_email->text().trimmed();
        const QString password = m_password->text().trimmed();
        const QString password2 = m_password2->text().trimmed();
        const QString name = m_name->text().trimmed();
        if (const char *problem = firstProblem(email, password, password2, name)) {
            Toast::show(Messages::tr(QString::fromLatin1(problem)));
            return;
        }
        AccountCalls::regUser(m_service, email, password, m_countryCode, m_timeZone.toInt(), name, this,
                              m_signUp->busyUntil([this](const Answer<> &rsp) { _registered(rsp); }));
    }

    void _registered(const Answer<> &rsp)
    {
        if (rsp.isSuccess())
            Navigator::backFrom(m_page);
        Toast::show(rsp.msg);
    }
};

} // namespace

RegAccountPage::RegAccountPage(const RouteRequest &request, QWidget *parent) : Page(request, parent)
{
    // The application bar carries the window buttons.
    setShowsTitleBar(false);
    // A plain child widget does not paint its Window colour unless this is on, so the palette set
    // below depends on it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BACKGROUD_COLOR);
    setPalette(palette);
    // The page takes ownership through the parent argument, so the pointer need not be kept.
    new RegAccountPagetate(this);
}

bool RegAccountPage::isEmail(const QString &text)
{
    // Local part: dot-joined runs of anything but ()[]\.,;:"@ and white space, or a quoted text.
    // Domain: a bracketed IPv4 literal, or labels ending in one of two or more letters.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(
            R"((?:[^()\[\]\\.,;:\s@"]+(?:\.[^()\[\]\\.,;:\s@"]+)*|".+"))"
            R"(@(?:\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\]|(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,}))")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}
