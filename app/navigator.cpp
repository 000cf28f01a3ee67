#include "navigator.h"

#include "common.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {
// A QPointer turns null by itself when the navigator is destroyed, so instance() does not return a
// dangling pointer.
QPointer<Navigator> &current()
{
    static QPointer<Navigator> navigator;
    return navigator;
}
} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    current() = this;
}

Navigator::~Navigator()
{
    // Pages go first, while the navigator they may call is still whole.
    for (Entry &entry : m_stack)
        delete entry.page;
}

Navigator *Navigator::instance()
{
    return current();
}

void Navigator::registerRoute(const QString &route, Factory factory)
{
    // Registering a route again replaces its earlier factory.
    m_routes.insert(route, std::move(factory));
}

void Navigator::setUnknownRoute(Factory factory)
{
    m_unknown = std::move(factory);
}

QStringList Navigator::routes() const
{
    QStringList names = m_routes.keys();
    names.sort();
    return names;
}

// The unknown-route factory is used only when the route has no entry. A registered factory that
// returns null is taken as a refusal, and callers must check for it.
Page *Navigator::build(const RouteRequest &request)
{
    const auto factory = m_routes.constFind(request.route());
    if (factory != m_routes.cend())
        return (*factory)(request);
    return m_unknown ? m_unknown(request) : nullptr;
}

void Navigator::present(Page *page, bool fadeIn)
{
    // setParent() hides a widget, which is why show() is needed below even for a fresh page.
    page->setParent(this);
    page->setGeometry(rect());
    for (const Entry &entry : std::as_const(m_stack)) {
        if (entry.page && entry.page != page)
            entry.page->hide();
    }
    QPropertyAnimation *fade = nullptr;
    if (fadeIn) {
        // Later pages fade in over 300 ms; the effect is dropped afterwards so it costs nothing.
        auto *effect = new QGraphicsOpacityEffect(page);
        effect->setOpacity(0.0);
        page->setGraphicsEffect(effect);
        // The animation is a child of the effect and the effect belongs to the page, so a page
        // deleted in mid-fade takes both along.
        fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(300);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    }
    page->show();
    page->raise();
    if (fade)
        fade->start();
    Q_EMIT currentChanged(page);
}

void Navigator::close(Page *page)
{
    // A page often closes itself from one of its own event handlers (a tap in its list): it goes
    // from the screen now and is deleted once that handler has returned.
    if (!page)
        return;
    // Its delayed first request must not go out in the meantime.
    page->setProperty(Common::closedPage, true);
    page->hide();
    page->deleteLater();
}

void Navigator::deliver(Entry &entry, const QVariant &result)
{
    // The handler is moved out before it runs, so an entry answers at most once.
    ResultHandler handler = std::move(entry.onResult);
    entry.onResult = nullptr;
    if (handler && entry.receiver)
        handler(result);
}

void Navigator::open(const QString &route, const RouteRequest::Params &params, const QVariant &argument,
                     QObject *receiver, ResultHandler onResult)
{
    const RouteRequest request(route, params, argument);
    Page *page = request.name() == currentName() ? nullptr : build(request);
    if (!page) {
        if (onResult && receiver)
            onResult(QVariant());
        return;
    }
    // A handler given without a receiver is dropped here, since nothing would show whether its
    // owner is still alive.
    m_stack.append({page, receiver, receiver ? std::move(onResult) : ResultHandler()});
    present(page);
}

void Navigator::replace(const QString &name)
{
    if (name == currentName())
        return;
    Page *page = build(RouteRequest::parse(name));
    if (!page)
        return;
    if (m_stack.isEmpty()) {
        m_stack.append({page, nullptr, {}});
    } else {
        // The replaced page's opener learns that it closed without a value.
        Entry old = m_stack.takeLast();
        m_stack.append({page, nullptr, {}});
        close(old.page);
        deliver(old, QVariant());
    }
    present(page);
}

void Navigator::reset(const QString &name)
{
    // Unlike replace(), this rebuilds the page even if it is already shown. The handlers of the
    // closed entries are dropped without being called.
    Page *page = build(RouteRequest::parse(name));
    if (!page)
        return;
    const QList<Entry> closed = std::exchange(m_stack, {{page, nullptr, {}}});
    for (const Entry &entry : closed)
        close(entry.page);
    present(page, !closed.isEmpty());
}

void Navigator::back(const QVariant &result)
{
    if (m_stack.size() < 2)
        return;
    // The result may live in the closing page (its back result), which goes before delivery.
    const QVariant value = result;
    // The entry leaves the stack and the page below is shown before the handler runs, so a handler
    // that opens another page puts it on top of its own.
    Entry closed = m_stack.takeLast();
    close(closed.page);
    Page *below = currentPage();
    below->show();
    below->raise();
    Q_EMIT currentChanged(below);
    deliver(closed, value);
}

bool Navigator::backFrom(const Page *page, const QVariant &result)
{
    Navigator *navigator = instance();
    // isShown() is false for a null page or a missing navigator, so it must stay first: it guards
    // the access to m_stack.
    if (!isShown(page) || navigator->m_stack.size() < 2)
        return false;
    navigator->back(result);
    return true;
}

bool Navigator::isShown(const Page *page)
{
    const Navigator *navigator = instance();
    return page && navigator && navigator->currentPage() == page;
}

Page *Navigator::currentPage() const
{
    // Also null when the top page was deleted from elsewhere, because the QPointer has cleared
    // itself.
    return m_stack.isEmpty() ? nullptr : m_stack.last().page.data();
}

QString Navigator::currentName() const
{
    const Page *page = currentPage();
    return page ? page->routeName() : QString();
}

QStringList Navigator::stackNames() const
{
    QStringList names;
    for (const Entry &entry : m_stack)
        names.append(entry.page ? entry.page->routeName() : QString());
    return names;
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, since back() shows the page below without setting its
    // geometry.
    for (const Entry &entry : std::as_const(m_stack)) {
        if (entry.page)
            entry.page->setGeometry(rect());
    }
}
