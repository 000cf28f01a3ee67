#include "mysetting.h"

#include "accountcalls.h"
#include "common.h"
#include "livesettings.h"
#include "manager.h"
#include "mapwindow.h"
#include "messages.h"
#include "navigator.h"
#include "session.h"
#include "toast.h"
#include "ui/labels.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/scrollarea.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// This QColor constructor ignores the alpha byte, so the icons are opaque whatever the leading FF
// says. Colours that need their alpha go through QColor::fromRgba(), as in smallText().
const QColor rowIconColor{0xFF1976D2};

QLabel *smallText(QWidget *parent)
{
    return plainLabel(QString(), 12, QColor::fromRgba(Manager::clrSubTitle), parent);
}

// The choices of the live rows, in seconds and in minutes.
const QList<int> refreshChoices{0, 10, 30, 60, 300};
const QList<int> fixAgeChoices{5, 10, 15, 30, 60};

QString refreshText(int seconds)
{
    if (seconds == 0)
        return Messages::tr(QStringLiteral("refresh_off"));
    if (seconds % 60 == 0)
        return Messages::tr(QStringLiteral("every_min")).arg(seconds / 60);
    return Messages::tr(QStringLiteral("every_s")).arg(seconds);
}

QString minutesText(int minutes)
{
    return Messages::tr(QStringLiteral("every_min")).arg(minutes);
}

// A row's right side: the value chosen, then the arrow.
QWidget *valueWithArrow(QLabel *value, QWidget *parent)
{
    auto *right = new QWidget(parent);
    auto *row = new QHBoxLayout(right);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(value);
    row->addWidget(Common::getRightArrow());
    return right;
}

// Asks for one of the choices as the language row does: a tick per choice, taken on Confirm.
void pickChoice(QObject *receiver, const QString &title, const QList<int> &choices, int current,
                const std::function<QString(int)> &text, std::function<void(int)> done)
{
    auto picked = std::make_shared<int>(current);
    QStringList titles;
    QStringList names;
    for (const int value : choices) {
        titles.append(text(value));
        names.append(QStringLiteral("choice%1").arg(value));
    }
    QWidget *row = Common::tickRow(titles, names, int(choices.indexOf(current)),
                                   [picked, choices](int i) { *picked = choices.at(i); });
    Common::ConfirmOptions options;
    options.child = row;
    Common::showConfirmDialog(receiver, title, -1, options,
                              [picked, done = std::move(done)](std::optional<int> result) {
                                  if (result == 1)
                                      done(*picked);
                              });
}

class SettingPageState : public BasePageWidgetState
{
public:
    explicit SettingPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        m_rows = new QVBoxLayout(content);
        m_rows->setContentsMargins(12, 56, 12, 12);
        m_rows->setSpacing(24);
        scroll->setWidget(content);
        m_body = scroll;

        m_nameText = smallText(content);
        m_langText = smallText(content);
        m_versionText = smallText(content);
        auto *langRight = new QWidget(content);
        auto *langRow = new QHBoxLayout(langRight);
        langRow->setContentsMargins(0, 0, 0, 0);
        langRow->addWidget(m_langText);
        langRow->addWidget(Common::getRightArrow());

        addRow("changepwd", ":/images/pwd.png", Common::getRightArrow(), [] {
            if (Navigator *n = Navigator::instance())
                n->open(QStringLiteral("/resetpwd"));
        });
        m_nameRow = addRow("changename", ":/images/about.png", m_nameText, [this] { _modifyAccountName(); });
        addRow("switchlang", ":/images/country.png", langRight, [this] { _onSwitchLang(); });
        m_refreshText = smallText(content);
        m_fixAgeText = smallText(content);
        addRow("refresh_interval", ":/images/mydevice.png", valueWithArrow(m_refreshText, content),
               [this] { _pickRefresh(); });
        addRow("fix_alert_after", ":/images/gps2.png", valueWithArrow(m_fixAgeText, content),
               [this] { _pickFixAge(); });
        addRow("privacypolicy", ":/images/pp.png", Common::getRightArrow(), [] { openPrivacyPage(); });
        addRow("about", ":/images/about2.png", m_versionText, nullptr);

        m_rows->addSpacing(32 + 64 - 24);
        m_logout = new MyButton(
            QString(), [this] { _logout(); }, {}, content);
        m_logout->setObjectName(QStringLiteral("logout"));
        m_logout->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_rows->addWidget(m_logout);
        m_rows->addStretch(1);
    }

    static void openPrivacyPage()
    {
        // The page sits at the root of the service's web server, not under the API path.
        QUrl url(Manager::API_BASE);
        // setPath() replaces the whole path, so scheme, host and port still come from API_BASE
        // while its own path is dropped.
        url.setPath(QStringLiteral("/pp_kestrel.html"));
        QDesktopServices::openUrl(url);
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("setting"));
        for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it)
            it.value()->setText(Messages::tr(it.key()));
        const Manager &m = Manager::instance();
        m_nameText->setText(m.name.value_or(QString()));
        const auto locale = Messages::currentLocale();
        m_langText->setText(locale ? locale->languageCode.toUpper() : QStringLiteral("EN"));
        m_versionText->setText(m.appVersion);
        m_refreshText->setText(refreshText(LiveSettings::instance().refreshSeconds()));
        m_fixAgeText->setText(minutesText(LiveSettings::instance().fixAgeMinutes()));
        m_logout->setText(Messages::tr(QStringLiteral("logout")));
        body = m_body;
    }

private:
    // Adds one row at the end of the column. The key serves as message key, object name and index
    // in m_titles, so it must be unique: a second row with the same key would replace the first
    // label in the hash, and build() would leave that first title empty.
    MyListTitle *addRow(const char *key, const char *asset, QWidget *right, std::function<void()> action)
    {
        MyListTitleOptions options;
        auto *icon = new QLabel;
        icon->setPixmap(
            Pixmaps::tinted(Pixmaps::toHeight(QString::fromLatin1(asset), 20, 2.0), rowIconColor));
        icon->setFixedWidth(20);
        options.leading = icon;
        options.rightTitle = right;
        options.action = std::move(action);
        options.background = Qt::white;
        options.pressedBackground = QColor(0xFFE0E0E0);
        options.radii = CornerRadii::all(6);
        QLabel *title = plainLabel(QString(), 14, QColor::fromRgba(Manager::clrTitle));
        m_titles.insert(QString::fromLatin1(key), title);
        auto *row = new MyListTitle(title, options);
        row->setObjectName(QString::fromLatin1(key));
        // The row is made without a parent; adding it to the layout of content gives it one.
        m_rows->addWidget(row);
        return row;
    }

    void _modifyAccountName()
    {
        Common::InputOptions options;
        options.value = Manager::instance().name.value_or(QString());
        options.maxLength = 24;
        options.spokenName = Messages::tr(QStringLiteral("changename"));
        Common::showInputDialog(this, QString(), options, [this](std::optional<QString> name) {
            if (!name || name->isEmpty())
                return;
            const QString newName = *name;
            AccountCalls::modifyAccountName(
                newName, this, m_nameRow->busyUntil([newName](const Answer<> &rsp) {
                    if (!rsp.isSuccess())
                        return;
                    Manager::instance().name = newName;
                    Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
                    Toast::show(rsp.msg);
                }));
        });
    }

    void _onSwitchLang()
    {
        Common::toSwitchLang(this, [this](std::optional<int> result) {
            // The page is refreshed whatever the dialog answered, while the event goes out only
            // for a result of 1.
            setState();
            if (result == 1)
                Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
        });
    }

    void _pickRefresh()
    {
        pickChoice(this, Messages::tr(QStringLiteral("refresh_interval")), refreshChoices,
                   LiveSettings::instance().refreshSeconds(), refreshText, [this](int seconds) {
                       LiveSettings::instance().setRefreshSeconds(seconds);
                       setState();
                   });
    }

    void _pickFixAge()
    {
        pickChoice(this, Messages::tr(QStringLiteral("fix_alert_after")), fixAgeChoices,
                   LiveSettings::instance().fixAgeMinutes(), minutesText, [this](int minutes) {
                       LiveSettings::instance().setFixAgeMinutes(minutes);
                       setState();
                   });
    }

    void _logout()
    {
        // Kept for the account's next sign-in, so before the account goes.
        MapWindow::closeAll();
        Session::instance().signedOut();
        Manager &m = Manager::instance();
        m.userId = 0;
        m.username.reset();
        m.name.reset();
        m.token.reset();
        if (Navigator *n = Navigator::instance())
            n->reset(QStringLiteral("/login"));
    }

    QWidget *m_body;
    QVBoxLayout *m_rows;
    QHash<QString, QLabel *> m_titles;
    QLabel *m_nameText;
    QLabel *m_langText;
    QLabel *m_versionText;
    QLabel *m_refreshText = nullptr;
    QLabel *m_fixAgeText = nullptr;
    MyButton *m_logout;
    MyListTitle *m_nameRow;
};

} // namespace

SettingPage::SettingPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<SettingPageState>(this));
}
