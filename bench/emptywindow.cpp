// The yardstick for the console's start: an empty frameless 1440 x 850 Qt Widgets window,
// centred and shown, nothing else. With --text it shows one line of text as well, which is
// what any window with words in it pays on top: the font set-up. With --translucent its background
// is see-through as the console's is, which costs a window with an alpha channel.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    if (application.arguments().contains(QStringLiteral("--translucent")))
        window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(1440, 850);
    if (application.arguments().contains(QStringLiteral("--text")))
        new QLabel(QStringLiteral("Kestrel Console"), &window);
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
