#include "windowframe.h"

#include "basepage.h"
#include "const.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "shortcuts.h"
#include "sidemenu.h"
#include "ui/alertbadge.h"
#include "ui/labels.h"
#include "ui/pixmaps.h"
#include "ui/shortcutsoverview.h"
#include "ui/titlebar.h"
#include "ui/windowbuttons.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The corners are tested first because the side test would match them too: top and left together
// contain LeftEdge. What falls through gets the vertical cursor, so callers pass at least one
// edge.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

WindowFrame::WindowFrame(QWidget *window, QWidget *content) : QWidget(window)
{
    setObjectName(QStringLiteral("windowFrame"));
    // The title bar is see-through black; the page body colour under it gives its grey.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PAGE_BODY_COLOR);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new TitleBar(36, TITLE_BAR_COLOR, this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    auto *logo = new QLabel(m_titleBar);
    logo->setPixmap(Pixmaps::toWidth(QStringLiteral(":/images/logo.png"), 24, 2.0));
    m_titleBar->content()->addWidget(logo, 0, Qt::AlignVCenter);
    m_titleBar->content()->addSpacing(4);
    m_caption = plainLabel(QString(), 13, Qt::white, m_titleBar);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_titleBar->content()->addWidget(m_caption, 0, Qt::AlignVCenter);
    m_titleBar->content()->addStretch(1);
    addAlertBadge();
    column->addWidget(m_titleBar);

    if (content) {
        column->addWidget(content, 1);
    } else {
        m_navigator = new Navigator(this);
        m_navigator->setObjectName(QStringLiteral("navigator"));
        column->addWidget(m_navigator, 1);
        connect(m_navigator, &Navigator::currentChanged, this, &WindowFrame::showPage);
        addOverviewKeys();
    }

    if (QLayout *windowLayout = window->layout())
        windowLayout->addWidget(this);
    else {
        auto *fill = new QVBoxLayout(window);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(this);
    }
    window->setMinimumSize(minimumWindowSize);

    // A language switch reaches the caption like every page.
    connect(&Manager::instance().eventBus, &EventBus::posted, this, &WindowFrame::updateCaption);
    updateCaption();
}

WindowFrame::~WindowFrame()
{
    // An override cursor belongs to the application and would outlive the frame if it were not
    // taken back here.
    setEdgeCursor({});
}

Qt::Edges WindowFrame::edgesAt(const QPoint &pos, const QSize &windowSize, int border)
{
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= windowSize.width() || pos.y() >= windowSize.height())
        return edges;
    // With a border of 5 and a width of 1024, x from 0 to 4 is the left band and 1019 to 1023 the
    // right one. The vertical test below is separate, so (2, 3) yields left and top together, a
    // corner.
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= windowSize.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= windowSize.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

// delta is the whole way from the press, not the last step. QRect::right() is left + width - 1,
// hence the ones in the limits. Example: left 100 and width 1200 give right 1299; with a minimum
// width of 1024 the left edge stops at 1299 + 1 - 1024 = 276, so a drag by 300 ends there and not
// at 400.
QRect WindowFrame::resized(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimumSize)
{
    QRect r = start;
    // A dragged edge stops where the window would get smaller than its minimum; the opposite
    // edge never moves.
    if (edges & Qt::LeftEdge)
        r.setLeft(qMin(start.left() + delta.x(), start.right() + 1 - minimumSize.width()));
    if (edges & Qt::RightEdge)
        r.setRight(qMax(start.right() + delta.x(), start.left() - 1 + minimumSize.width()));
    if (edges & Qt::TopEdge)
        r.setTop(qMin(start.top() + delta.y(), start.bottom() + 1 - minimumSize.height()));
    if (edges & Qt::BottomEdge)
        r.setBottom(qMax(start.bottom() + delta.y(), start.top() - 1 + minimumSize.height()));
    return r;
}

bool WindowFrame::event(QEvent *event)
{
    // With nothing focused Qt would give the keyboard to the first control in the window, a
    // window button, where Space minimises: the page takes it first.
    if (event->type() == QEvent::WindowActivate && m_navigator && !window()->focusWidget()) {
        if (Page *page = m_navigator->currentPage())
            page->takeFocus(Qt::ActiveWindowFocusReason);
    }
    return QWidget::event(event);
}

void WindowFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The native window exists once shown; its events come before any widget's, so the border
    // band resizes whatever page or overlay lies under it.
    QWindow *handle = window()->windowHandle();
    // A widget can be shown many times and its native window can be replaced in between. The
    // filter moves only when the handle differs, and m_watched is null by itself if the old window
    // has been destroyed.
    if (handle && handle != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = handle;
        handle->installEventFilter(this);
    }
}

bool WindowFrame::resizable() const
{
    const QWidget *w = window();
    // Equal minimum and maximum sizes mean a window of fixed size, which gets neither resize
    // cursors nor drags.
    return !w->isMaximized() && !w->isFullScreen() && w->minimumSize() != w->maximumSize();
}

// Qt stacks override cursors, so each one set must be restored exactly once. m_cursorEdges records
// whether this frame has one on the stack; going from one edge to another takes the old one off
// before the new one goes on.
void WindowFrame::setEdgeCursor(Qt::Edges edges)
{
    if (edges == m_cursorEdges)
        return;
    if (m_cursorEdges)
        QGuiApplication::restoreOverrideCursor();
    if (edges)
        QGuiApplication::setOverrideCursor(cursorFor(edges));
    m_cursorEdges = edges;
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watched)
        return QWidget::eventFilter(watched, event);
    QWidget *w = window();
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The geometry is worked out from the start rectangle on each move, so an edge held at the
        // minimum follows again only when the pointer comes back to it. Positions are global
        // because the window's own origin moves while its left or top edge is dragged.
        if (m_manualResize) {
            const QPoint delta = mouse->globalPosition().toPoint() - m_manualResize->pressed;
            w->setGeometry(resized(m_manualResize->start, m_manualResize->edges, delta, w->minimumSize()));
            return true;
        }
        // With a button held, a drag that began on the page may cross the band; the cursor is then
        // left as it is.
        if (mouse->buttons() == Qt::NoButton)
            setEdgeCursor(resizable() ? edgesAt(mouse->position().toPoint(), w->size()) : Qt::Edges());
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !resizable())
            break;
        const Qt::Edges edges = edgesAt(mouse->position().toPoint(), w->size());
        if (!edges)
            break;
        // When the window system declines, the press is remembered and the moves above do the
        // resizing. Either way the press is consumed, so nothing under the band reacts to it.
        if (!m_watched->startSystemResize(edges))
            m_manualResize = ManualResize{edges, w->geometry(), mouse->globalPosition().toPoint()};
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The page never saw the press of this drag, so it does not get the release either.
        if (m_manualResize) {
            m_manualResize.reset();
            return true;
        }
        break;
    case QEvent::Leave:
        setEdgeCursor({});
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

WindowFrame *WindowFrame::of(const QWidget *window)
{
    return window ? window->findChild<WindowFrame *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget *WindowFrame::widgetBeneath(const QPoint &pos, const QWidget *overlay) const
{
    const QWidget *w = window();
    const QObjectList &children = w->children();
    // Children are stacked in their order: the last one is on top.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *child = qobject_cast<QWidget *>(*it);
        if (!child || child == overlay || child->isWindow() || !child->isVisible() ||
            child->testAttribute(Qt::WA_TransparentForMouseEvents) || !child->geometry().contains(pos))
            continue;
        QWidget *inner = child->childAt(child->mapFrom(w, pos));
        return inner ? inner : child;
    }
    return nullptr;
}

WindowFrame::Target WindowFrame::hitTest(const QPoint &pos, const QWidget *overlay) const
{
    QWidget *under = widgetBeneath(pos, overlay);
    if (!under || !isAncestorOf(under))
        return {};
    for (QWidget *w = under; w != this; w = w->parentWidget()) {
        if (qobject_cast<WindowButtons *>(w))
            return {Hit::Button, under};
    }
    for (QWidget *w = under; w != this; w = w->parentWidget()) {
        if (auto *bar = qobject_cast<TitleBar *>(w))
            return {Hit::TitleBar, bar};
        const bool passive = qobject_cast<QLabel *>(w) || w->metaObject() == &QWidget::staticMetaObject;
        if (!passive)
            return {};
    }
    return {};
}

bool WindowFrame::passThrough(QWidget *overlay, QMouseEvent *event)
{
    // The second press of a double click comes as the double click itself.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        m_passingOverlay = overlay;
        m_passedTo = hitTest(overlay->mapTo(window(), event->position().toPoint()), overlay).widget;
    } else if (event->type() == QEvent::MouseMove && event->buttons() == Qt::NoButton) {
        return false;
    }
    if (!m_passedTo || m_passingOverlay != overlay)
        return false;
    QPointer<QWidget> target = m_passedTo;
    QMouseEvent copy(event->type(), target->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                     event->pointingDevice());
    // The original's time: to Qt's double-click rule the copy is the same press.
    copy.setTimestamp(event->timestamp());
    if (event->type() == QEvent::MouseButtonRelease)
        m_passedTo = nullptr;
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

void WindowFrame::showPage(Page *page)
{
    m_titleBar->setVisible(page && page->showsTitleBar());
    // The page that held the focus took it along, and Qt hands it on down the chain, to a window
    // button at best. Once the old page is gone, the new one takes it instead.
    QMetaObject::invokeMethod(
        this,
        [this, page = QPointer<Page>(page)] {
            // Another page may have become current, or this one may have been deleted, before the
            // queued call runs. A focus already well placed on the page is left alone.
            if (page && page == m_navigator->currentPage() && focusIsAdrift())
                page->takeFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool WindowFrame::focusIsAdrift() const
{
    const QWidget *focus = window()->focusWidget();
    if (!focus || !focus->isVisible())
        return true;
    // The focus sits on a single button, so its ancestors are searched for the WindowButtons that
    // holds it.
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<const WindowButtons *>(w))
            return true;
    }
    return false;
}

void WindowFrame::addAlertBadge()
{
    m_titleBar->content()->addWidget(new AlertBadge(m_titleBar), 0, Qt::AlignVCenter);
    m_titleBar->content()->addSpacing(12);
}

void WindowFrame::addOverviewKeys()
{
    // Only where a signed-in page shows its menu do its destinations have keys.
    Shortcuts::bind(Shortcuts::Id::Overview, this, [this] {
        const auto *page = qobject_cast<const BasePageWidget *>(m_navigator->currentPage());
        ShortcutsOverview::open(window(),
                                page && page->sideMenu() ? SideMenu::destinationKeys() : QStringList());
    });
}

void WindowFrame::setCaptionText(std::function<QString()> text)
{
    m_captionText = std::move(text);
    updateCaption();
}

void WindowFrame::updateCaption()
{
    if (m_captionText) {
        m_caption->setText(m_captionText());
        return;
    }
    m_caption->setText(Messages::tr(QStringLiteral("appTitle")) + u' ' + Manager::instance().appVersion);
}
