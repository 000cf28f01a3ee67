#include "mapwindow.h"

#include "appwindow.h"
#include "common.h"
#include "const.h"
#include "lists/fixagelist.h"
#include "manager.h"
#include "messages.h"
#include "page/locgpslocation.h"
#include "placement.h"
#include "ui/labels.h"
#include "webviewmap.h"
#include "windowframe.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QList<QPointer<MapWindow>> &windows()
{
    static QList<QPointer<MapWindow>> open;
    return open;
}

constexpr QSize defaultSize{1024, 700};

// While all close at once their list stays as it was, to be opened again.
bool closingAll = false;

// A second screen if there is one, as that is where a map is kept all shift; else the main
// window's own.
QScreen *screenFor(const QWidget *main)
{
    QScreen *mainScreen = main ? main->screen() : QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != mainScreen)
            return screen;
    }
    return mainScreen;
}

class MainWindowWatch : public QObject
{
public:
    explicit MainWindowWatch(QWidget *main) : QObject(main) { main->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            MapWindow::closeAll();
        return QObject::eventFilter(watched, event);
    }
    ~MainWindowWatch() override { MapWindow::closeAll(); }
};

} // namespace

MapWindow *MapWindow::open(const QList<SIMPLE_DEVICE> &devices)
{
    if (devices.isEmpty())
        return nullptr;
    auto *window = new MapWindow(devices);
    windows().append(window);
    QScreen *screen = screenFor(AppWindow::host());
    QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), defaultSize);
    // Each further window a little down and right, so that none hides another whole.
    const int offset = 32 * int(windows().size() - 1) % 256;
    const QSize size = defaultSize.boundedTo(area.size());
    window->setGeometry(QRect(area.topLeft() + QPoint((area.width() - size.width()) / 2 + offset,
                                                      (area.height() - size.height()) / 2 + offset),
                              size));
    window->show();
    saveAll();
    return window;
}

QList<MapWindow *> MapWindow::openWindows()
{
    QList<MapWindow *> open;
    for (const QPointer<MapWindow> &window : std::as_const(windows())) {
        if (window && window->isVisible())
            open.append(window);
    }
    return open;
}

void MapWindow::closeAll()
{
    saveAll();
    closingAll = true;
    const auto done = qScopeGuard([] { closingAll = false; });
    const QList<QPointer<MapWindow>> open = windows();
    for (const QPointer<MapWindow> &window : open) {
        if (window)
            window->close();
    }
}

void MapWindow::closeWith(QWidget *mainWindow)
{
    new MainWindowWatch(mainWindow);
}

QString MapWindow::settingKey()
{
    return QStringLiteral("map_windows_%1").arg(Manager::instance().userId);
}

void MapWindow::saveAll()
{
    // Signed out, there is no account to keep them for.
    if (closingAll || Manager::instance().userId == 0)
        return;
    QJsonArray list;
    for (MapWindow *window : openWindows()) {
        QJsonArray devices;
        for (const SIMPLE_DEVICE &device : window->m_devices)
            devices.append(
                QJsonObject{{QStringLiteral("uid"), device.uid}, {QStringLiteral("name"), device.name}});
        list.append(QJsonObject{{QStringLiteral("devices"), devices},
                                {QStringLiteral("placement"), Placement::of(window).toText()}});
    }
    Common::setConfig(settingKey(), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void MapWindow::reopenSaved()
{
    const std::optional<QString> text = Common::getConfig(settingKey());
    if (!text)
        return;
    const QJsonArray list = QJsonDocument::fromJson(text->toUtf8()).array();
    for (const QJsonValue &entry : list) {
        QList<SIMPLE_DEVICE> devices;
        for (const QJsonValue &d : entry.toObject().value(QStringLiteral("devices")).toArray()) {
            SIMPLE_DEVICE device;
            device.uid = d.toObject().value(QStringLiteral("uid")).toInteger();
            device.name = d.toObject().value(QStringLiteral("name")).toString();
            if (device.uid > 0)
                devices.append(device);
        }
        MapWindow *window = open(devices);
        const std::optional<Placement> placed =
            Placement::fromText(entry.toObject().value(QStringLiteral("placement")).toString());
        // One whose screen is gone stays where a new window goes.
        if (window && placed)
            placed->applyTo(window);
    }
    saveAll();
}

MapWindow::MapWindow(const QList<SIMPLE_DEVICE> &devices)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_devices(devices)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("mapWindow"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    m_why = plainLabel(QString(), 12, QColor(0x8A000000), content);
    m_why->setObjectName(QStringLiteral("why"));
    m_why->setWordWrap(true);
    m_why->hide();
    column->addWidget(m_why);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_fixes = new FixAgeList([] { return LocGpsLocationPage::clock(); }, content);
    m_fixes->setObjectName(QStringLiteral("fixAges"));
    row->addWidget(m_fixes);
    m_mapArea = new QWidget(content);
    auto *mapFill = new QVBoxLayout(m_mapArea);
    mapFill->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_mapArea, 1);
    column->addLayout(row, 1);

    m_frame = new WindowFrame(this, content);
    m_frame->setCaptionText([this] { return caption(); });
    // Small enough to share a screen with the main window.
    setMinimumSize(480, 360);
    setWindowTitle(caption());
    // The keyboard starts on the list, not on the first window button, where Space would minimise.
    m_fixes->setFocus();

    m_map = new WebViewMap(this);
    m_live = new LiveFixes(m_map, m_fixes, true, this);
    connect(m_fixes, &FixAgeList::chosen, m_live, &LiveFixes::centreOn);
    connect(m_live, &LiveFixes::refused, this, &MapWindow::showRefused);
    auto *fullScreen = new QShortcut(QKeySequence::FullScreen, this);
    connect(fullScreen, &QShortcut::activated, this,
            [this] { isFullScreen() ? showNormal() : showFullScreen(); });
    m_map->initMap(this, [this](bool available) { placeMap(available); });
    m_saveSoon = new QTimer(this);
    m_saveSoon->setSingleShot(true);
    m_saveSoon->setInterval(500);
    connect(m_saveSoon, &QTimer::timeout, this, [] { saveAll(); });
}

QString MapWindow::caption() const
{
    QStringList names;
    for (const SIMPLE_DEVICE &device : m_devices)
        names.append(device.name);
    return Messages::tr(QStringLiteral("map_window_title")).arg(names.join(QStringLiteral(", ")));
}

void MapWindow::placeMap(bool available)
{
    if (QWidget *view = m_map->getMapWdiget({}))
        m_mapArea->layout()->addWidget(view);
    // Calls before the map page has loaded would be dropped: the first pass waits for it.
    if (available && !m_map->hasController())
        connect(m_map, &WebViewMap::controllerReady, this, &MapWindow::start);
    else
        start();
}

void MapWindow::start()
{
    if (m_started)
        return;
    m_started = true;
    m_live->show(m_devices);
}

// A device deleted meanwhile, or a selection of another account, says so over the map.
void MapWindow::showRefused(const SIMPLE_DEVICE &device, const QString &msg)
{
    const QString line = device.name + QStringLiteral(": ") + msg;
    if (m_refused.contains(line))
        return;
    m_refused.append(line);
    m_why->setText(m_refused.join(u'\n'));
    m_why->show();
}

void MapWindow::closeEvent(QCloseEvent *event)
{
    m_live->stop();
    m_map->dispose();
    windows().removeAll(this);
    saveAll();
    QWidget::closeEvent(event);
}

// Moved or resized by hand, the place is kept a moment later, once the drag has settled.
void MapWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_saveSoon->start();
}

void MapWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_saveSoon->start();
}

void MapWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_saveSoon->start();
}
