#include "mylogin.h"

#include "accountmenu.h"
#include "common.h"
#include "const.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "rememberedaccounts.h"
#include "signin.h"
#include "startup.h"
#include "toast.h"
#include "ui/fonts.h"
#include "ui/hyperlinktext.h"
#include "ui/labels.h"
#include "ui/mybutton.h"
#include "ui/mycirclebutton.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/scrollarea.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

QLabel *icon(const char *asset, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Pixmaps::tinted(Pixmaps::toHeight(QString::fromLatin1(asset), 24, 2.0), Palette::blue));
    label->setFixedSize(24, 24);
    return label;
}

QLabel *chevronDown(QWidget *parent)
{
    QPixmap pixmap = Pixmaps::canvas(QSize(16, 16));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Palette::grey, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(3, 6), QPointF(8, 11), QPointF(13, 6)});
    // Ends the painting before the label takes the pixmap: one that is still being painted on is
    // copied in full instead of shared.
    p.end();
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

// Why a service address was refused, in the interface language.
QString refusalText(const ServiceOrigin &refused)
{
    using Refusal = ServiceOrigin::Refusal;
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a new refusal is added.
    switch (refused.refusal) {
    case Refusal::NotUrl:
        return Messages::tr(QStringLiteral("service_not_url")).arg(refused.given.trimmed());
    case Refusal::Extras:
        return Messages::tr(QStringLiteral("service_extras"));
    case Refusal::PlainHttp:
        // Quotes the host alone, not the whole typed text with its path.
        return Messages::tr(QStringLiteral("service_plain_http")).arg(QUrl(refused.given.trimmed()).host());
    case Refusal::Scheme:
        return Messages::tr(QStringLiteral("service_scheme"));
    // These have no text of their own and end in the general request for an address.
    case Refusal::None:
    case Refusal::NoValue:
    case Refusal::NotConfigured:
        break;
    }
    return Messages::tr(QStringLiteral("input_service"));
}

} // namespace

// The login page's state and screen.
class LoginPagetate : public QObject
{
public:
    explicit LoginPagetate(LoginPage *page) : m_page(page)
    {
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, PAGE_BODY_COLOR);
        page->setPalette(palette);

        auto *root = new QVBoxLayout(page);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);
        auto *langRow = new QHBoxLayout;
        langRow->setContentsMargins(12, 8, 16, 0);
        HyperlinkTextOptions small;
        small.fontSize = 12;
        small.color = Palette::grey;
        m_serviceLink = new HyperlinkText(
            QString(),
            [this] {
                _askService(Startup::service());
                m_serviceField->editor()->setFocus();
            },
            small, page);
        m_serviceLink->setObjectName(QStringLiteral("serviceLink"));
        m_serviceLink->hide();
        langRow->addWidget(m_serviceLink);
        langRow->addStretch(1);
        m_switchLang = new HyperlinkText(
            QString(), [this] { _onSwitchLang(); }, {}, page);
        m_switchLang->setObjectName(QStringLiteral("switchlang"));
        langRow->addWidget(m_switchLang);
        root->addLayout(langRow);

        QScrollArea *scroll = plainScrollArea(page);
        auto *holder = new QWidget;
        auto *centre = new QHBoxLayout(holder);
        auto *column = new QWidget(holder);
        column->setFixedWidth(640);
        centre->addStretch(1);
        centre->addWidget(column);
        centre->addStretch(1);
        scroll->setWidget(holder);
        root->addWidget(scroll, 1);

        auto *form = new QVBoxLayout(column);
        form->setContentsMargins(0, 24, 0, 24);
        form->setSpacing(20);
        auto *bigLogo = new QLabel(column);
        bigLogo->setPixmap(
            Pixmaps::faded(Pixmaps::toHeight(QStringLiteral(":/images/logo.png"), 100, 2.0), 0.85));
        form->addWidget(bigLogo, 0, Qt::AlignHCenter);

        // Asked for only while no usable service is configured and none was fixed at start.
        m_serviceBox = new QWidget(column);
        m_serviceBox->setObjectName(QStringLiteral("serviceBox"));
        auto *serviceColumn = new QVBoxLayout(m_serviceBox);
        serviceColumn->setContentsMargins(0, 0, 0, 0);
        serviceColumn->setSpacing(6);
        m_serviceRow = new QHBoxLayout;
        m_serviceRow->setSpacing(12);
        m_serviceRow->addWidget(icon(":/images/country.png", m_serviceBox));
        serviceColumn->addLayout(m_serviceRow);
        // The reason quotes the address as it was typed or saved.
        m_serviceReason = plainLabel(QString(), 12, Palette::red, m_serviceBox);
        m_serviceReason->setObjectName(QStringLiteral("serviceReason"));
        m_serviceReason->setWordWrap(true);
        m_serviceReason->setContentsMargins(36, 0, 0, 0);
        m_serviceReason->hide();
        serviceColumn->addWidget(m_serviceReason);
        m_serviceBox->hide();
        form->addWidget(m_serviceBox);

        m_service = new TextController(this);
        MyTextFieldOptions service;
        service.controller = m_service;
        service.width = qInf();
        service.maxLength = 256;
        service.keyBoardType = Qt::ImhUrlCharactersOnly;
        service.hasClear = true;
        // Return presses the login button, so it is refused as a press is while a login runs.
        service.onSubmitted = [this](const QString &) { m_loginButton->click(); };
        m_serviceOptions = service;
        m_email = new TextController(this);
        m_password = new TextController(this);
        MyTextFieldOptions email;
        email.controller = m_email;
        email.width = qInf();
        email.maxLength = 32;
        email.isEmailFormat = true;
        email.keyBoardType = Qt::ImhEmailCharactersOnly;
        email.limitedChineseWordsLength = 16;
        email.showCountTip = true;
        email.hasClear = true;
        email.submitOnClear = true;
        m_emailOptions = email;
        MyTextFieldOptions password;
        password.controller = m_password;
        password.width = qInf();
        password.maxLength = 32;
        password.obscureText = true;
        password.hasClear = true;
        password.submitOnClear = true;
        password.onClear = [] {};
        password.onSubmitted = [this](const QString &) { m_loginButton->click(); };
        m_passwordOptions = password;
        // Any edit, even one that ends on the same text, makes the field a typed password.
        connect(m_password, &TextController::changed, this, [this] {
            if (m_shownSaved && m_password->text() != *m_shownSaved)
                m_shownSaved.reset();
        });
        // The remembered value shows only while the login would go to its service.
        connect(m_service, &TextController::changed, this, [this] { _showSaved(false); });
        m_emailRow = new QHBoxLayout;
        m_emailRow->setSpacing(12);
        m_emailRow->addWidget(icon(":/images/about.png", column));
        m_accountsButton = new MyCircleButton(
            chevronDown(nullptr), [this] { _showAccounts(); }, MyCircleButtonOptions{{}, false, 32}, column);
        m_accountsButton->setObjectName(QStringLiteral("rememberedAccounts"));
        m_accountsButton->setCursor(Qt::PointingHandCursor);
        m_accountsButton->hide();
        m_emailRow->addWidget(m_accountsButton);
        form->addLayout(m_emailRow);
        m_accountMenu = new AccountMenu(page);
        connect(m_accountMenu, &AccountMenu::picked, this, &LoginPagetate::_pickAccount);
        connect(m_accountMenu, &AccountMenu::forgetRequested, this, &LoginPagetate::_forgetAccount);
        m_passwordRow = new QHBoxLayout;
        m_passwordRow->setSpacing(12);
        m_passwordRow->addWidget(icon(":/images/pwd.png", column));
        form->addLayout(m_passwordRow);
        buildFields();

        MyButtonOptions look;
        look.fontSize = 16;
        look.height = 44;
        m_loginButton = new MyButton(
            QString(), [this] { _login(); }, look, column);
        m_loginButton->setObjectName(QStringLiteral("login"));
        m_loginButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        form->addWidget(m_loginButton);

        auto *links = new QHBoxLayout;
        m_forget = new HyperlinkText(
            QString(), [this] { _openWithService(QStringLiteral("/forgetpwd")); }, {}, column);
        m_forget->setObjectName(QStringLiteral("forgetpwd"));
        m_create = new HyperlinkText(
            QString(), [this] { _openWithService(QStringLiteral("/reg")); }, {}, column);
        m_create->setObjectName(QStringLiteral("createnewacct"));
        links->addWidget(m_forget);
        links->addStretch(1);
        links->addWidget(m_create);
        form->addLayout(links);
        form->addStretch(1);

        redraw();
        const ServiceOrigin &started = Startup::service();
        if (!started.isValid() && !started.isFixed())
            _askService(started);
        _load();
    }

    void redraw()
    {
        m_switchLang->setText(Messages::tr(QStringLiteral("switchlang")));
        m_loginButton->setText(Messages::tr(QStringLiteral("login")));
        m_forget->setText(Messages::tr(QStringLiteral("forgetpwd")) + u'?');
        m_create->setText(Messages::tr(QStringLiteral("createnewacct")));
        m_accountsButton->setToolTip(Messages::tr(QStringLiteral("remembered_accounts")));
        m_accountsButton->setAccessibleName(m_accountsButton->toolTip());
        _refreshAccounts();
        _refreshService();
        for (QWidget *link : {static_cast<QWidget *>(m_switchLang), static_cast<QWidget *>(m_forget),
                              static_cast<QWidget *>(m_create)})
            link->updateGeometry();
        m_serviceField->setHint(Messages::tr(QStringLiteral("service_address")));
        m_emailField->setHint(Messages::tr(QStringLiteral("email")));
        m_passwordField->setHint(Messages::tr(QStringLiteral("password")));
    }

private:
    void buildFields()
    {
        m_serviceOptions.hint = Messages::tr(QStringLiteral("service_address"));
        m_serviceField = new MyTextField(m_serviceOptions);
        m_serviceField->setObjectName(QStringLiteral("service"));
        m_serviceRow->addWidget(m_serviceField, 1);
        m_emailOptions.hint = Messages::tr(QStringLiteral("email"));
        m_passwordOptions.hint = Messages::tr(QStringLiteral("password"));
        m_emailField = new MyTextField(m_emailOptions);
        m_emailField->setObjectName(QStringLiteral("email"));
        m_passwordField = new MyTextField(m_passwordOptions);
        m_passwordField->setObjectName(QStringLiteral("password"));
        m_emailRow->insertWidget(1, m_emailField, 1);
        m_emailEditor = m_emailField->editor();
        m_emailEditor->installEventFilter(this);
        m_passwordEditor = m_passwordField->editor();
        m_passwordEditor->installEventFilter(this);
        m_passwordRow->addWidget(m_passwordField, 1);
        // E-mail, Tab, password: the arrow beside the address is reached after the password, and
        // from the address by the Down key.
        m_page->setTabAfter(m_accountsButton, m_passwordField);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the pointer is compared: the editor also reports here while its field is being destroyed.
        const QEvent::Type type = event->type();
        if ((watched == m_emailEditor || watched == m_passwordEditor) &&
            (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::InputMethod))
            m_handsOnFields = true;
        if (event->type() == QEvent::KeyPress && watched == m_emailEditor &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && !m_history.isEmpty()) {
            _showAccounts();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

    void _load()
    {
        m_accounts.load(this, [this](const RememberedLogin &remembered) {
            // The store answers a moment after the page shows: once the operator has clicked or
            // typed into the fields, what they hold is theirs.
            if (!m_handsOnFields)
                _fill(remembered.username, remembered.remembered());
            // Names and addresses only: a password value is read from the store when it is picked.
            m_history.clear();
            for (const ACCOUNT &entry : remembered.history)
                m_history.append({entry.username, entry.name});
            _refreshAccounts();
        });
    }

    // What the start-up shows for an account: the remembered digest stands as 16 dots, and goes
    // out as it is while the field holds them untouched.
    void _fill(const QString &username, const RememberedPassword &remembered)
    {
        m_savedPwd = remembered.value;
        m_savedService = remembered.service;
        m_email->setText(username);
        _showSaved(true);
    }

    // The origin the login would go to now: the typed address while the field is shown, else
    // the service in use; "" while the typed text is no usable address.
    QString _target() const
    {
        if (!m_askService)
            return Manager::serviceOrigin();
        const QString text = m_service->text().trimmed();
        const ServiceOrigin typed = ServiceOrigin::check(text);
        return !text.isEmpty() && typed.isValid() ? typed.origin : QString();
    }

    // The remembered value when it may go to the service of that origin, else "".
    QString _savedFor(const QString &origin) const
    {
        return origin.isEmpty() ? QString() : RememberedPassword{m_savedPwd, m_savedService}.valueFor(origin);
    }

    // Puts the remembered value in the password field while the login would go to its service,
    // and takes it out once it would go elsewhere. Unless fill, a field with other text is left alone.
    void _showSaved(bool fill)
    {
        const QString offered = _savedFor(_target());
        if (offered.isEmpty()) {
            if (fill || m_shownSaved)
                m_password->clear();
            m_shownSaved.reset();
            return;
        }
        if (!fill && (m_shownSaved || !m_password->text().isEmpty()))
            return;
        m_password->setText(offered.size() == 32 ? offered.left(16) : offered);
        // Set after the text, whose change would clear it.
        m_shownSaved = m_password->text();
    }

    // Keeps the menu and its button in step with m_history, so it has to follow each change to
    // that list.
    void _refreshAccounts()
    {
        m_accountMenu->setEntries(m_history);
        m_accountsButton->setVisible(!m_history.isEmpty());
    }

    void _showAccounts() { m_accountMenu->popUpUnder(m_emailField); }

    void _pickAccount(const QString &username)
    {
        // Only the last pick fills the fields, however the store's answers are ordered, and not
        // once the account was forgotten meanwhile.
        const int serial = ++m_pickSerial;
        m_accounts.rememberedOf(
            username, this, [this, serial, username](const RememberedPassword &remembered) {
                const bool stillRemembered =
                    std::any_of(m_history.cbegin(), m_history.cend(),
                                [&](const AccountMenu::Entry &e) { return e.username == username; });
                if (serial == m_pickSerial && stillRemembered)
                    _fill(username, remembered);
            });
    }

    void _forgetAccount(const QString &username)
    {
        m_accounts.forget(username, this);
        m_history.removeIf(
            [&username](const AccountMenu::Entry &entry) { return entry.username == username; });
        _refreshAccounts();
        // Its remembered digest is gone, so the 16 dots standing for it would no longer sign in.
        if (m_email->text().trimmed() == username) {
            m_savedPwd.clear();
            m_savedService.clear();
            m_email->clear();
            m_password->clear();
        }
    }

    // Opens the address field, either because no usable address is known at start or because the
    // user asked to change the one in use.
    void _askService(const ServiceOrigin &current)
    {
        // Stays set for the rest of the page's life: from now on each sign-in and both links below
        // the form check the typed address first.
        m_askService = true;
        // A valid address appears in its checked form, a refused one as it was given, so that the
        // user can correct it.
        m_service->setText(current.isValid() ? current.origin : current.given);
        // A valid address has nothing to explain, and one that was not configured is no mistake of
        // the user's; any other refusal shows its reason at once.
        const bool unsaid = current.isValid() || current.refusal == ServiceOrigin::Refusal::NotConfigured;
        m_refusedService = unsaid ? std::nullopt : std::optional(current);
        m_serviceBox->show();
        _refreshService();
    }

    void _refreshService()
    {
        const ServiceOrigin &inUse = Startup::service();
        m_serviceLink->setText(Messages::tr(QStringLiteral("service_link")).arg(inUse.authority()));
        // The link offers to change an address that came from the setting. It is hidden while the
        // field is already open, and for an address that is invalid or came from another source.
        m_serviceLink->setVisible(!m_askService && inUse.isValid() &&
                                  inUse.source == ServiceOrigin::Source::Setting);
        m_serviceLink->updateGeometry();
        m_serviceReason->setText(m_refusedService ? refusalText(*m_refusedService) : QString());
        m_serviceReason->setVisible(m_refusedService.has_value());
    }

    // The typed service address, or nothing when it is refused: the reason then shows under it.
    std::optional<ServiceOrigin> _typedService()
    {
        const QString text = m_service->text().trimmed();
        // An empty field goes through resolve() with nothing given instead of check(), which
        // judges typed text.
        const ServiceOrigin typed = text.isEmpty() ? ServiceOrigin::resolve({}, std::nullopt, std::nullopt)
                                                   : ServiceOrigin::check(text);
        // An accepted address also clears the reason left by an earlier attempt.
        m_refusedService = typed.isValid() ? std::nullopt : std::optional(typed);
        _refreshService();
        return typed.isValid() ? std::optional(typed) : std::nullopt;
    }

    // The pages behind the links talk to the service too: they go where the typed address says.
    void _openWithService(const QString &route)
    {
        QVariant service;
        if (m_askService) {
            const std::optional<ServiceOrigin> typed = _typedService();
            if (!typed)
                return;
            service = typed->origin;
        }
        if (Navigator *n = Navigator::instance())
            n->open(route, {}, service);
    }

    void _login()
    {
        std::optional<ServiceOrigin> typed;
        if (m_askService) {
            typed = _typedService();
            if (!typed)
                return;
        }
        const QString account = m_email->text().trimmed();
        QString password = m_password->text().trimmed();
        if (account.size() < 5 || password.isEmpty()) {
            Toast::show(Messages::tr(QStringLiteral("input_email_pwd")), 2, 0);
            return;
        }
        // The sign-in goes to the typed address; the console moves there once it succeeds.
        const QString origin = typed ? typed->origin : Manager::serviceOrigin();
        if (m_shownSaved) {
            // A remembered value goes to the service it belongs to, and nowhere else.
            const QString saved = _savedFor(origin);
            if (saved.isEmpty()) {
                m_password->clear();
                Toast::show(Messages::tr(QStringLiteral("input_email_pwd")), 2, 0);
                return;
            }
            password = saved.size() == 32 ? saved : SignIn::passwordValue(password);
        } else {
            password = SignIn::passwordValue(password);
        }
        if (QWidget *focused = m_page->focusWidget())
            focused->clearFocus();
        Toast::show(Messages::tr(QStringLiteral("plswait")), 2, 0);

        // The wait covers the page for two seconds only; the button stays busy until the answer, so
        // a press after that sends no second login.
        SignIn::loginWithValue(
            origin, account, password, this,
            m_loginButton->busyUntil([this, origin, account, password, typed](const Envelope &rsp) {
                if (!rsp.isSuccess()) {
                    Toast::show(rsp.msg(), 2, 0);
                    return;
                }
                Toast::hide();
                // Remembered as the service's it signed in to before the console moves there.
                _save2List(origin, account, password);
                if (typed)
                    Startup::keepSignedInService(*typed);
                // Whatever the operator opened over the login page meanwhile goes with it.
                if (Navigator *n = Navigator::instance())
                    n->reset(QStringLiteral("/home"));
            }));
    }

    // The remembered account and its list; the password value goes to the credential store.
    void _save2List(const QString &origin, const QString &account, const QString &password)
    {
        // The sign-in has just taken the name from its answer; one that was no text is remembered
        // empty.
        m_accounts.saveLogin(origin, account, password, Manager::instance().name.value_or(QString()),
                             QCoreApplication::instance());
    }

    void _onSwitchLang()
    {
        // The result is ignored: if the language stayed the same, redraw() just sets the same
        // texts again.
        Common::toSwitchLang(this, [this](std::optional<int>) { redraw(); });
    }

    LoginPage *m_page;
    RememberedAccounts m_accounts;
    QString m_savedPwd;
    QString m_savedService;              // the origin of the service m_savedPwd belongs to
    std::optional<QString> m_shownSaved; // what the field shows for m_savedPwd, until edited
    QList<AccountMenu::Entry> m_history;
    int m_pickSerial = 0;
    AccountMenu *m_accountMenu;
    MyCircleButton *m_accountsButton;
    TextController *m_email;
    TextController *m_password;
    MyTextFieldOptions m_emailOptions;
    MyTextFieldOptions m_passwordOptions;
    bool m_askService = false;
    std::optional<ServiceOrigin> m_refusedService; // its reason shows under the field
    TextController *m_service;
    MyTextFieldOptions m_serviceOptions;
    QWidget *m_serviceBox;
    QHBoxLayout *m_serviceRow;
    MyTextField *m_serviceField = nullptr;
    QLabel *m_serviceReason;
    HyperlinkText *m_serviceLink;
    QHBoxLayout *m_emailRow;
    QHBoxLayout *m_passwordRow;
    MyTextField *m_emailField = nullptr;
    QWidget *m_emailEditor = nullptr;
    MyTextField *m_passwordField = nullptr;
    QWidget *m_passwordEditor = nullptr;
    bool m_handsOnFields = false; // clicked or typed into since the page opened
    HyperlinkText *m_switchLang;
    MyButton *m_loginButton = nullptr;
    HyperlinkText *m_forget;
    HyperlinkText *m_create;
};

// The state's constructor sets a layout and child widgets on this page, which works because the
// Page base is complete before m_state is initialised.
LoginPage::LoginPage(const RouteRequest &request, QWidget *parent)
    : Page(request, parent), m_state(std::make_unique<LoginPagetate>(this))
{}

// Defined here because deleting through the unique_ptr needs the complete LoginPagetate, and that
// class is defined in this file.
LoginPage::~LoginPage() = default;

QString LoginPage::serviceOf(const RouteRequest &request)
{
    const QVariant &typed = request.argument();
    return typed.typeId() == QMetaType::QString ? typed.toString() : Manager::serviceOrigin();
}
