/*
 * Lays out a fixed message and one link, held in the vertical middle by equal stretches above and
 * below; the link replaces the current route with /home.
 */
#include "errorpage.h"

#include "navigator.h"
#include "ui/fonts.h"
#include "ui/hyperlinktext.h"

#include <QLabel>
#include <QVBoxLayout>

ErrorPage::ErrorPage(const RouteRequest &request, QWidget *parent) : Page(request, parent)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *text = new QLabel(QStringLiteral("无效的页面"), this);
    text->setFont(Fonts::pixelFont(text->font(), 48));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(48);
    HyperlinkTextOptions look;
    look.fontSize = 14;
    auto *link = new HyperlinkText(
        QStringLiteral("返回"),
        [] {
            // The navigator is looked up at the click, not captured when the page is built;
            // without one the click does nothing.
            if (Navigator *navigator = Navigator::instance())
                navigator->replace(QStringLiteral("/home"));
        },
        look, this);
    link->setObjectName(QStringLiteral("back"));
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addStretch(1);
}
