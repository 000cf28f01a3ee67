#include "page.h"

#include "conv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>

namespace {

const QWidget *focusTarget(const QWidget *widget)
{
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

// A field that hands its focus to its editor is ordered as a whole; its editor goes with it.
bool takesTab(const QWidget *widget, const QWidget *page)
{
    const QWidget *target = focusTarget(widget);
    if (!(target->focusPolicy() & Qt::TabFocus) || !target->isEnabled())
        return false;
    for (const QWidget *outer = widget->parentWidget(); outer && outer != page;
         outer = outer->parentWidget()) {
        if (focusTarget(outer) == target)
            return false;
    }
    return true;
}

// A field to type into; not a control that merely takes keys, such as a map.
bool takesTypedText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

// Line by line, top to bottom, and left to right within a line: a control whose top lies above
// the middle of a line's first control belongs to that line.
QList<QWidget *> readingOrder(const QList<QWidget *> &widgets, const QWidget *page)
{
    struct Placed
    {
        QWidget *widget;
        QRect box;
    };
    QList<Placed> placed;
    for (QWidget *w : widgets)
        placed.append({w, QRect(w->mapTo(page, QPoint(0, 0)), w->size())});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.box.top() < b.box.top(); });
    QList<QWidget *> ordered;
    for (qsizetype start = 0; start < placed.size();) {
        const int middle = placed.at(start).box.center().y();
        qsizetype end = start + 1;
        while (end < placed.size() && placed.at(end).box.top() <= middle)
            ++end;
        std::stable_sort(placed.begin() + start, placed.begin() + end,
                         [](const Placed &a, const Placed &b) { return a.box.left() < b.box.left(); });
        for (qsizetype i = start; i < end; ++i)
            ordered.append(placed.at(i).widget);
        start = end;
    }
    return ordered;
}

} // namespace

RouteRequest::RouteRequest(const QString &route, const Params &params, const QVariant &argument)
    : m_route(route), m_name(nameOf(route, params)), m_params(params), m_argument(argument)
{}

QString RouteRequest::nameOf(const QString &route, const Params &params)
{
    if (params.isEmpty())
        return route;
    QString name = route + u'?';
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i > 0)
            name += u'&';
        name += QString::fromLatin1(QUrl::toPercentEncoding(params.at(i).first)) + u'=' +
                QString::fromLatin1(QUrl::toPercentEncoding(params.at(i).second));
    }
    return name;
}

RouteRequest RouteRequest::parse(const QString &name, const QVariant &argument)
{
    const qsizetype mark = name.indexOf(u'?');
    Params params;
    if (mark >= 0) {
        for (const QString &pair : name.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            const QString key = eq < 0 ? pair : pair.left(eq);
            const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
            params.append(
                {QUrl::fromPercentEncoding(key.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8())});
        }
    }
    RouteRequest request(mark < 0 ? name : name.left(mark), params, argument);
    request.m_name = name;
    return request;
}

std::optional<QString> RouteRequest::text(const QString &key) const
{
    for (const auto &[k, v] : m_params) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

qint64 RouteRequest::intVal(const QString &key) const
{
    const auto value = text(key);
    return value ? Conv::intValOfText(*value) : 0;
}

std::optional<bool> RouteRequest::flag(const QString &key, bool defaultValue) const
{
    const auto value = text(key);
    if (!value)
        return defaultValue;
    if (*value == u"true")
        return true;
    if (*value == u"false")
        return false;
    return std::nullopt;
}

Page::Page(const RouteRequest &request, QWidget *parent) : QWidget(parent), m_request(request) {}

QList<QWidget *> Page::tabOrder() const
{
    QList<QWidget *> rest;
    for (QWidget *w : findChildren<QWidget *>()) {
        // A dialog the page owns (a save dialog) is a window of its own, with its own chain.
        if (w->isVisibleTo(this) && w->window() == window() && takesTab(w, this))
            rest.append(w);
    }
    QList<QWidget *> ordered;
    for (QWidget *part : focusParts()) {
        if (!part)
            continue;
        QList<QWidget *> inPart;
        rest.removeIf([&](QWidget *w) {
            const bool inside = part == w || part->isAncestorOf(w);
            if (inside)
                inPart.append(w);
            return inside;
        });
        ordered += readingOrder(inPart, this);
    }
    ordered += readingOrder(rest, this);
    for (const auto &[control, anchor] : m_tabAfter) {
        const qsizetype from = ordered.indexOf(control.data());
        if (!control || !anchor || from < 0 || !ordered.contains(anchor.data()))
            continue;
        ordered.removeAt(from);
        ordered.insert(ordered.indexOf(anchor.data()) + 1, control.data());
    }
    return ordered;
}

void Page::setTabAfter(QWidget *control, QWidget *anchor)
{
    m_tabAfter.removeIf([control](const auto &entry) { return entry.first == control; });
    m_tabAfter.append(qMakePair(QPointer(control), QPointer(anchor)));
    orderFocusChainLater();
}

void Page::chain(const QList<QWidget *> &ordered)
{
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered.at(i - 1), ordered.at(i));
}

void Page::orderFocusChain()
{
    m_orderPending = false;
    chain(tabOrder());
}

void Page::takeFocus(Qt::FocusReason reason)
{
    m_orderPending = false;
    const QList<QWidget *> ordered = tabOrder();
    chain(ordered);
    const auto field = std::find_if(ordered.cbegin(), ordered.cend(),
                                    [](const QWidget *w) { return takesTypedText(focusTarget(w)); });
    if (field != ordered.cend())
        (*field)->setFocus(reason);
    else
        setFocus(reason);
}

void Page::orderFocusChainLater()
{
    if (m_orderPending)
        return;
    m_orderPending = true;
    QMetaObject::invokeMethod(this, &Page::orderFocusChain, Qt::QueuedConnection);
}

bool Page::focusNextPrevChild(bool next)
{
    // Qt asks this too when the control that holds the keyboard is hidden or deleted (a list the
    // page redraws). The next in the chain may then be a window button, where Space would minimise
    // the window: the page takes the keyboard back instead. A user's Tab always starts from a
    // control on screen.
    QWidget *holder = QApplication::focusWidget();
    if (holder && holder != this && isAncestorOf(holder) && !holder->isVisible() && isVisible()) {
        takeFocus(Qt::OtherFocusReason);
        return true;
    }
    orderFocusChain();
    if (!QWidget::focusNextPrevChild(next))
        return false;
    // A control reached in a scrolled part is brought into view.
    QWidget *focused = QApplication::focusWidget();
    for (QWidget *w = focused ? focused->parentWidget() : nullptr; w && w != this; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(focused);
    }
    return true;
}

void Page::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    orderFocusChainLater();
}
