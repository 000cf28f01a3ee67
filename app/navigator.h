#pragma once

#include "page.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

// The one navigation stack of the application root. Pages are looked up by route in the table
// the root installs; a route that is not in it shows the unknown-route page.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    // Nothing when the page cannot be built from the request (an invalid flag parameter).
    using Factory = std::function<Page *(const RouteRequest &)>;
    using ResultHandler = std::function<void(const QVariant &)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator of the running application, if any.
    static Navigator *instance();

    void registerRoute(const QString &route, Factory factory);
    void setUnknownRoute(Factory factory);
    // The route names of the table, sorted.
    QStringList routes() const;

    // Pushes the page; onResult gets what it hands back when it closes (nothing: an invalid
    // QVariant), unless the receiver is gone. Opening the page already shown does nothing and
    // answers nothing at once.
    void open(const QString &route, const RouteRequest::Params &params = {}, const QVariant &argument = {},
              QObject *receiver = nullptr, ResultHandler onResult = {});
    // The new page takes the current one's place; nothing happens for the page already shown.
    void replace(const QString &name);
    // Closes every page and shows this one alone.
    void reset(const QString &name);
    // Closes the current page, handing the result to its opener; the last page stays.
    void back(const QVariant &result = {});
    // As back(), but only while page is the one shown: an answer that arrives after another page
    // was opened over its page must not close that one. False when nothing closed.
    static bool backFrom(const Page *page, const QVariant &result = {});
    // Whether page is the one shown, for an answer that would change what the operator sees.
    static bool isShown(const Page *page);

    Page *currentPage() const;
    QString currentName() const;
    QStringList stackNames() const;

Q_SIGNALS:
    void currentChanged(Page *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry
    {
        QPointer<Page> page;
        QPointer<QObject> receiver;
        ResultHandler onResult;
    };

    Page *build(const RouteRequest &request);
    // fadeIn is off only for the first page of an empty navigator: at start there is nothing to
    // fade from, and the first frame shows the page rather than an empty window.
    void present(Page *page, bool fadeIn = true);
    static void close(Page *page);
    static void deliver(Entry &entry, const QVariant &result);

    QHash<QString, Factory> m_routes;
    Factory m_unknown;
    QList<Entry> m_stack;
};
