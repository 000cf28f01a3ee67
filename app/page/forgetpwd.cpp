#include "forgetpwd.h"

#include "accountcalls.h"
#include "basepage.h"
#include "common.h"
#include "const.h"
#include "fingerprint.h"
#include "manager.h"
#include "messages.h"
#include "mylogin.h"
#include "navigator.h"
#include "regaccount.h"
#include "toast.h"
#include "ui/fonts.h"
#include "ui/myclickable.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The service recognises repeated requests from one machine by the MD5 of the client
// fingerprint's canonical text.
void fingerprintDigest(QObject *receiver, std::function<void(const QString &)> done)
{
    Fingerprint::create(receiver, [done = std::move(done)](const Fingerprint &fingerprint) {
        done(Common::Md5(fingerprint.toCanonicalString()));
    });
}

class ForgetPwdPageState : public QObject
{
public:
    explicit ForgetPwdPageState(ForgetPwdPage *page)
        : QObject(page), m_service(LoginPage::serviceOf(page->request()))
    {
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new MyAppBar(Messages::tr(QStringLiteral("resetpwd")), page));

        auto *form = new QWidget(page);
        form->setMaximumWidth(640);
        auto *rows = new QVBoxLayout(form);
        rows->setContentsMargins(0, 24, 0, 24);
        rows->setSpacing(24);

        MyTextFieldOptions email;
        email.controller = m_email;
        email.width = qInf();
        email.maxLength = 32;
        email.hint = Messages::tr(QStringLiteral("email"));
        email.isEmailFormat = true;
        email.hasClear = true;
        email.keyBoardType = Qt::ImhEmailCharactersOnly;
        email.limitedChineseWordsLength = 16;
        email.showCountTip = true;
        // Return submits, as the bar does, busy or not.
        email.onSubmitted = [this](const QString &) { m_submit->click(); };
        auto *field = new MyTextField(email, form);
        field->setObjectName(QStringLiteral("email"));
        rows->addWidget(field);

        auto *submitText = new QLabel(Messages::tr(QStringLiteral("submit")));
        submitText->setFont(Fonts::pixelFont(submitText->font(), 16));
        submitText->setAlignment(Qt::AlignCenter);
        QPalette white = submitText->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        submitText->setPalette(white);
        m_submit = new MyClickable(
            submitText, [this] { _restPwd(); },
            {Palette::blue, Palette::blue.lighter(125), CornerRadii::all(6), QMargins(12, 12, 12, 12)}, form);
        m_submit->setObjectName(QStringLiteral("submit"));
        rows->addWidget(m_submit);
        rows->addStretch(1);

        auto *centred = new QHBoxLayout;
        centred->setContentsMargins(24, 0, 24, 0);
        centred->addStretch(1);
        centred->addWidget(form, 100);
        centred->addStretch(1);
        column->addLayout(centred, 1);
    }

private:
    // The service asked to send the mail.
    const QString m_service;
    // Created by its initialiser, before the constructor body runs, because the field built there
    // takes it as its controller.
    TextController *m_email = new TextController(this);
    MyClickable *m_submit = nullptr;

    void _restPwd()
    {
        // Spaces typed or pasted around the address are dropped before the check, and the trimmed
        // text is also what is sent.
        const QString email = m_email->text().trimmed();
        if (!RegAccountPage::isEmail(email)) {
            Toast::show(Messages::tr(QStringLiteral("is_not_email")));
            return;
        }
        // Busy from the press on: the fingerprint is read before the request goes.
        fingerprintDigest(this, [this, email, busy = m_submit->holdBusy()](const QString &finger) {
            _send(email, finger, busy);
        });
    }

    void _send(const QString &email, const QString &finger, std::shared_ptr<Pressable::BusyHold> busy)
    {
        AccountCalls::resetPwdViaEmail(m_service, email, finger, this, [this, busy](const Answer<> &rsp) {
            busy->release();
            Toast::hide();
            if (rsp.isSuccess())
                _showSent();
            else
                Toast::show(rsp.msg);
        });
    }

    void _showSent()
    {
        Common::ConfirmOptions options;
        options.barrierDismissible = false;
        options.showCancelButton = false;
        options.okText = Messages::tr(QStringLiteral("ok"));
        Common::showConfirmDialog(this, Messages::tr(QStringLiteral("chkemail")), 1, options,
                                  [](std::optional<int>) {
                                      if (Navigator *navigator = Navigator::instance())
                                          navigator->back();
                                  });
    }
};

} // namespace

ForgetPwdPage::ForgetPwdPage(const RouteRequest &request, QWidget *parent) : Page(request, parent)
{
    // The application bar carries the window buttons.
    setShowsTitleBar(false);
    // The palette's window colour is painted on a plain child widget only when it fills its own
    // background.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BACKGROUD_COLOR);
    setPalette(palette);
    // No pointer is kept: the page is the parent and deletes the state with itself, and the
    // constructor has already put its layout on the page.
    new ForgetPwdPageState(this);
}
