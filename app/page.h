#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

// What a page is opened with: its route, the text parameters carried in its route name, and an
// optional argument object handed over unchanged.
class RouteRequest
{
public:
    using Params = QList<QPair<QString, QString>>;

    RouteRequest() = default;
    RouteRequest(const QString &route, const Params &params, const QVariant &argument);

    // The route alone, or the route with its parameters as a query string.
    static QString nameOf(const QString &route, const Params &params);
    // Splits a route name back into route and parameters.
    static RouteRequest parse(const QString &name, const QVariant &argument = {});

    const QString &route() const { return m_route; }
    const QString &name() const { return m_name; }
    const Params &params() const { return m_params; }
    const QVariant &argument() const { return m_argument; }

    std::optional<QString> text(const QString &key) const;
    // Read leniently: absent or unreadable gives 0.
    qint64 intVal(const QString &key) const;
    // "true" or "false" exactly; absent gives the default; anything else is invalid (nothing).
    std::optional<bool> flag(const QString &key, bool defaultValue) const;

private:
    QString m_route;
    QString m_name;
    Params m_params;
    QVariant m_argument;
};

// A screen reached by a route name. Pages are owned by the navigator.
//
// Tab visits the page's controls in reading order, whatever order they were made in: part by part
// (focusParts()), and within a part line by line, top to bottom and left to right.
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(const RouteRequest &request, QWidget *parent = nullptr);

    // Puts the page's visible controls into the window's Tab chain in reading order.
    void orderFocusChain();
    // Tab reaches the control right after the anchor rather than at its place in reading order:
    // for a control beside a field whose use comes after the next field (a drop-down's arrow).
    // A later call for the same control replaces the anchor.
    void setTabAfter(QWidget *control, QWidget *anchor);
    // Takes the keyboard for a window that has nowhere else to put it: the first field that
    // takes typed text gets the cursor; without one the page holds it, so Tab starts on its
    // first control.
    void takeFocus(Qt::FocusReason reason);

    const RouteRequest &request() const { return m_request; }
    const QString &routeName() const { return m_request.name(); }

    // Whether the window frame shows its title bar above the page; a page without one carries
    // the window buttons in its own bar.
    bool showsTitleBar() const { return m_showsTitleBar; }

protected:
    void setShowsTitleBar(bool shows) { m_showsTitleBar = shows; }
    // The parts of the page in the order Tab visits them; the whole page by default.
    virtual QList<QWidget *> focusParts() const { return {}; }
    // The chain is put in order once the page has been laid out anew.
    void orderFocusChainLater();

    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

private:
    // The visible controls Tab visits, in order.
    QList<QWidget *> tabOrder() const;
    // Puts them into the window's Tab chain in that order.
    static void chain(const QList<QWidget *> &ordered);

    RouteRequest m_request;
    QList<QPair<QPointer<QWidget>, QPointer<QWidget>>> m_tabAfter; // control, anchor
    bool m_showsTitleBar = true;
    bool m_orderPending = false;
};
