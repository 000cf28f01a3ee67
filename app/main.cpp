#include "main.h"

#include "appwindow.h"

#include "manager.h"
#include "messages.h"
#include "startup.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace App {

void main(QWidget *window)
{
    Startup::prepareCore();
    AppWindow::setHost(window);
    window->setWindowTitle(QStringLiteral("Kestrel Desktop"));
    window->resize(1440, 850);
    // The page frame and routes arrive with the application shell.
    auto *layout = new QVBoxLayout(window);
    auto *title = new QLabel(Messages::tr(QStringLiteral("appTitle")), window);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    window->show();
}

} // namespace App
