#include "alertpanel.h"

#include "alerts.h"
#include "lists/alertfiltermodel.h"
#include "lists/alertlistmodel.h"
#include "lists/alertrowdelegate.h"
#include "lists/viewsearch.h"
#include "messages.h"
#include "navigator.h"
#include "shortcuts.h"
#include "ui/mybutton.h"
#include "ui/rowlistview.h"
#include "watcher.h"

#include <QHBoxLayout>

namespace {

class AlertPanelPageState : public BasePageWidgetState
{
public:
    explicit AlertPanelPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        m_model = new AlertListModel(this);
        m_filter = new AlertFilterModel(this);
        m_filter->setSourceModel(m_model);
        m_list = new RowListView(page);
        m_list->setObjectName(QStringLiteral("alertList"));
        m_list->setModel(m_filter);
        m_list->setUniformItemSizes(true);
        m_list->setMargins({12, 12, 12, 12});
        m_delegate = new AlertRowDelegate(m_list);
        m_list->setItemDelegate(m_delegate);
        m_search = new ViewSearch(page, m_list, m_filter, QStringLiteral("search_alerts"), false);
        QObject::connect(m_delegate, &AlertRowDelegate::acknowledgeTapped, this,
                         [](const QModelIndex &index) {
                             Alerts::instance().acknowledge(index.data(AlertListModel::IdRole).toULongLong());
                         });
        const auto open = [this](const QModelIndex &index) {
            const quint64 id = index.data(AlertListModel::IdRole).toULongLong();
            // Queued: the page opened over this one must not be built inside the view's own event.
            QMetaObject::invokeMethod(
                this,
                [id] {
                    if (const Alert *alert = Alerts::instance().find(id))
                        AlertPanelPage::openSubject(*alert);
                },
                Qt::QueuedConnection);
        };
        QObject::connect(m_list, &QListView::clicked, this, [this, open](const QModelIndex &index) {
            if (!m_delegate->takeButtonTap())
                open(index);
        });
        QObject::connect(m_search, &ViewSearch::pressed, this, open);
        QObject::connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { _changed(); });
        QObject::connect(m_model, &QAbstractItemModel::modelReset, this, [this] { _changed(); });
        QObject::connect(&Alerts::instance(), &Alerts::unacknowledgedChanged, this, [this] { _changed(); });

        m_bar = new QWidget(page);
        auto *bar = new QHBoxLayout(m_bar);
        bar->setContentsMargins(12, 8, 12, 8);
        m_ackAll = new MyButton(
            QString(), [] { Alerts::instance().acknowledgeAll(); }, {}, m_bar);
        m_ackAll->setObjectName(QStringLiteral("ackAll"));
        m_ackAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bar->addWidget(m_ackAll);
        Shortcuts::bind(Shortcuts::Id::Acknowledge, page, [this] { _acknowledgeOne(); });
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("alerts"));
        m_list->setAccessibleName(*title);
        m_ackAll->setText(Messages::tr(QStringLiteral("ack_all")));
        m_ackAll->setDisabled(Alerts::instance().unacknowledged() == 0);
        m_search->retranslate();
        m_list->viewport()->update();
        bottomBar = m_bar;
        QWidget *status = getLoadWidget(m_model->rowCount());
        body = status ? status : m_search->panel();
    }

private:
    void _acknowledgeOne()
    {
        // The row the keyboard is on while it is still open; otherwise the newest open one.
        Alerts &alerts = Alerts::instance();
        const QModelIndex current = m_list->currentIndex();
        const Alert *chosen =
            current.isValid() ? alerts.find(current.data(AlertListModel::IdRole).toULongLong()) : nullptr;
        if (chosen && !chosen->acknowledged) {
            alerts.acknowledge(chosen->id);
            return;
        }
        const Alert *newest = nullptr;
        for (const Alert &alert : alerts.entries()) {
            if (!alert.acknowledged && (!newest || alert.last >= newest->last))
                newest = &alert;
        }
        if (newest)
            alerts.acknowledge(newest->id);
    }

    void _changed()
    {
        m_search->apply();
        setState();
    }

    AlertListModel *m_model;
    AlertFilterModel *m_filter;
    RowListView *m_list;
    AlertRowDelegate *m_delegate;
    ViewSearch *m_search;
    QWidget *m_bar;
    MyButton *m_ackAll;
};

} // namespace

AlertPanelPage::AlertPanelPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<AlertPanelPageState>(this));
}

void AlertPanelPage::openSubject(const Alert &alert)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        return;
    if (alert.kind == Alert::Kind::Unconfirmed && alert.messageId > 0) {
        navigator->open(QStringLiteral("/msghistorydetail"),
                        {{QStringLiteral("msgid"), QString::number(alert.messageId)},
                         {QStringLiteral("msg"), alert.subject}});
        return;
    }
    if (alert.kind == Alert::Kind::WatchEnded || alert.uid <= 0)
        return;
    const QString iccid = Watcher::instance().iccidOf(alert.uid);
    if (!iccid.isEmpty())
        navigator->open(QStringLiteral("/devdetail"), {{QStringLiteral("iccid"), iccid}});
}
