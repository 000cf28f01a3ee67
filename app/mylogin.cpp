#include "mylogin.h"

#include "messages.h"
#include "ui/fonts.h"
#include "ui/pixmaps.h"
#include "ui/titlebar.h"

#include <QLabel>
#include <QVBoxLayout>

LoginPage::LoginPage(const RouteRequest &request, QWidget *parent) : Page(request, parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(36, QColor(0xFFEEEEEE), this));
    column->addStretch(1);
    auto *logo = new QLabel(this);
    logo->setPixmap(Pixmaps::toHeight(QStringLiteral(":/images/logo.png"), 96, 2.0));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto *title = new QLabel(Messages::tr(QStringLiteral("appTitle")), this);
    title->setFont(Fonts::pixelFont(title->font(), 24));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addStretch(2);
}
