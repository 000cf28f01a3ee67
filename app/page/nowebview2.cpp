/*
 * Builds an error page of one flowing line with two links that open an address outside the
 * program. The constructor makes the widgets and build fills in their translated texts. The link
 * callbacks ask the page's static functions for the address when clicked, and these go through
 * configuredUrl, so the setting is looked up at the click and not when the page is made.
 */
#include "nowebview2.h"

#include "common.h"
#include "messages.h"
#include "ui/flowlayout.h"
#include "ui/fonts.h"
#include "ui/hyperlinktext.h"
#include "ui/palette.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The fallback applies when getConfig returns no value for the key.
QUrl configuredUrl(const char *key, const char *fallback)
{
    return QUrl(Common::getConfig(QString::fromLatin1(key)).value_or(QString::fromLatin1(fallback)));
}

class NoWebView2PageState : public BasePageWidgetState
{
public:
    explicit NoWebView2PageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        m_body = new QWidget(page);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(12, 24, 12, 12);
        // One centred line; a narrow window wraps it before "or" rather than cutting it.
        auto *line = new FlowLayout(12);
        column->addLayout(line);
        column->addStretch(1);
        // The flow layout sees this widget as one item, so the message and its download link stay
        // side by side. The "or" and the second link are items of their own and can wrap.
        auto *lead = new QWidget(m_body);
        auto *leadRow = new QHBoxLayout(lead);
        leadRow->setContentsMargins(0, 0, 0, 0);
        leadRow->setSpacing(0);
        m_message = new QLabel(lead);
        m_message->setFont(Fonts::pixelFont(m_message->font(), 14));
        leadRow->addWidget(m_message);
        m_download = new HyperlinkText(
            QString(), [] { QDesktopServices::openUrl(NoWebView2Page::runtimeInstallerUrl()); }, {}, lead);
        leadRow->addWidget(m_download);
        line->addWidget(lead);
        m_or = new QLabel(m_body);
        m_or->setFont(Fonts::pixelFont(m_or->font(), 14));
        line->addWidget(m_or);
        m_microsoft = new HyperlinkText(
            QString(), [] { QDesktopServices::openUrl(NoWebView2Page::developerPageUrl()); }, {}, m_body);
        line->addWidget(m_microsoft);
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("error"));
        m_message->setText(Messages::tr(QStringLiteral("wv2_error")));
        m_download->setText(Messages::tr(QStringLiteral("go2download")));
        m_or->setText(Messages::tr(QStringLiteral("or")));
        m_microsoft->setText(Messages::tr(QStringLiteral("go2ms")));
        // The links were laid out with empty texts; this tells the layouts that their size hints
        // have changed.
        m_download->updateGeometry();
        m_microsoft->updateGeometry();
        body = m_body;
    }

private:
    QWidget *m_body;
    QLabel *m_message;
    HyperlinkText *m_download;
    QLabel *m_or;
    HyperlinkText *m_microsoft;
};

} // namespace

NoWebView2Page::NoWebView2Page(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<NoWebView2PageState>(this));
}

QUrl NoWebView2Page::runtimeInstallerUrl()
{
    return configuredUrl("webview_runtime_url", "https://download.kestrel.example/Webview2Setup.exe");
}

QUrl NoWebView2Page::developerPageUrl()
{
    return configuredUrl("webview_developer_url", "https://developer.microsoft.com/microsoft-edge/webview2/");
}
