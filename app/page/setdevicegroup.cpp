/*
 * Loads the device groups along with the ones the device is in, lets the user tick them, and sends
 * only the difference. The state keeps two records: m_all holds the groups with their current
 * ticks, while m_in holds the ids the service reported as joined and stays as loaded while the
 * user ticks. _load fills both and rebuildList draws m_all as rows; row taps and the two select
 * buttons change nothing but ticks, and _submit compares those ticks with m_in. The widgets are
 * made once in the constructor, so build only sets texts and chooses between the load widget and
 * the list.
 */
#include "setdevicegroup.h"

#include "devicecalls.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "toast.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/scrollarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class SetDeviceGroupPageState : public BasePageWidgetState
{
public:
    // A request without "uid" gives 0 here, since intVal falls back to 0.
    explicit SetDeviceGroupPageState(BasePageWidget *page)
        : BasePageWidgetState(page), m_uid(request().intVal("uid"))
    {
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        m_rows = new QVBoxLayout(content);
        m_rows->setContentsMargins(12, 12, 12, 12);
        m_rows->setSpacing(0);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        MyButtonOptions grey;
        grey.background = Palette::grey;
        m_selectAll = new MyButton(
            QString(), [this] { selectAll(true); }, grey, content);
        m_selectAll->setObjectName(QStringLiteral("selall"));
        m_selectNone = new MyButton(
            QString(), [this] { selectAll(false); }, grey, content);
        m_selectNone->setObjectName(QStringLiteral("selnone"));
        for (MyButton *button : {m_selectAll, m_selectNone}) {
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            buttons->addWidget(button, 1);
        }
        m_rows->addLayout(buttons);
        m_rows->addSpacing(8);
        // The rows get a layout of their own, so rebuildList can clear it without touching the
        // select buttons above or the stretch below.
        m_list = new QVBoxLayout;
        m_list->setSpacing(0);
        m_rows->addLayout(m_list);
        m_rows->addStretch(1);
        scroll->setWidget(content);
        m_body = scroll;

        m_bar = new QWidget(page);
        auto *barRow = new QHBoxLayout(m_bar);
        barRow->setContentsMargins(12, 6, 12, 6);
        m_ok = new MyButton(
            QString(), [this] { _submit(); }, {}, m_bar);
        m_ok->setObjectName(QStringLiteral("ok"));
        m_ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        barRow->addWidget(m_ok);
    }

protected:
    void build() override
    {
        // The translated text stands in only when the request has no title at all; a title given
        // as empty text is kept.
        title = request().text(QStringLiteral("title")).value_or(Messages::tr(QStringLiteral("sel_group")));
        m_selectAll->setText(Messages::tr(QStringLiteral("selall")));
        m_selectNone->setText(Messages::tr(QStringLiteral("selnone")));
        m_ok->setText(Messages::tr(QStringLiteral("ok")));
        bottomBar = m_bar;
        // A null load widget means the list itself can be shown.
        QWidget *status = getLoadWidget(m_all.size());
        body = status ? status : m_body;
    }

    void initState() override
    {
        // With this as the context object, the timer call is dropped if the state goes within the
        // 200 ms.
        QTimer::singleShot(200, this, [this] { _load(); });
    }

private:
    void _load()
    {
        DeviceCalls::getDevGroupList(m_uid, this, [this](const Answer<DeviceCalls::DeviceGroups> &rsp) {
            if (!rsp.value) {
                setLoadFailed(true);
                return;
            }
            m_all = rsp.value->all;
            m_in.clear();
            // A group the device is in may be absent from the full list; it is appended so that it
            // can still be unticked. With all = 1, 2 and in = 2, 5 the rows become 1, 2, 5, with 2
            // and 5 ticked.
            QSet<qint64> listed;
            for (const GROUP &g : std::as_const(m_all))
                listed.insert(g.gid);
            for (const GROUP &g : rsp.value->in) {
                m_in.insert(g.gid);
                if (!listed.contains(g.gid))
                    m_all.append(g);
            }
            // Membership alone decides the first ticks; whatever the answer carried in selected is
            // overwritten.
            for (GROUP &g : m_all)
                g.selected = m_in.contains(g.gid);
            rebuildList();
            setLoadSucess(true);
        });
    }

    // Replaces the rows with fresh ones in the order of m_all, numbered from 1. Call it after
    // changing ticks in bulk or changing the list itself.
    void rebuildList()
    {
        clearLayout(m_list);
        const qint64 me = Manager::instance().userId;
        for (qsizetype i = 0; i < m_all.size(); ++i) {
            const GROUP &group = m_all.at(i);
            MyListTitleOptions options;
            options.leading = numberDisc(int(i + 1));
            if (group.user_id != me)
                options.rightTitle = plainLabel(QStringLiteral("Other's"), 12, Palette::grey);
            options.selected = group.selected;
            options.divider = true;
            options.pressedBackground = QColor(0xFFEEEEEE);
            auto *row =
                new MyListTitle(plainLabel(group.title, 14, QColor::fromRgba(Manager::clrTitle)), options);
            row->setObjectName(QStringLiteral("group%1").arg(group.gid));
            // The row finds its group by index, so m_all must not be reordered or shortened
            // without a rebuild. A tap updates the record and this one row, with no redraw of the
            // others.
            row->setAction([this, i, row] {
                m_all[i].selected = !m_all[i].selected;
                row->setSelected(m_all[i].selected);
            });
            m_list->addWidget(row);
        }
    }

    void selectAll(bool selected)
    {
        for (GROUP &g : m_all)
            g.selected = selected;
        rebuildList();
    }

    // Splits the changes into groups to join and groups to leave. If the device was in 2 and 5 and
    // the ticks now stand at 1 and 2, join is 1 and leave is 5; 2 is in neither. With no change
    // both lists are empty and the call is still made. The answer's message is shown either way,
    // but the page closes only on success, so after a failure the ticks remain for another try.
    void _submit()
    {
        QList<qint64> join;
        QList<qint64> leave;
        for (const GROUP &g : std::as_const(m_all)) {
            if (g.selected && !m_in.contains(g.gid))
                join.append(g.gid);
            else if (!g.selected && m_in.contains(g.gid))
                leave.append(g.gid);
        }
        DeviceCalls::updateDevGroup(m_uid, join, leave, this, m_ok->busyUntil([this](const Answer<> &rsp) {
            Toast::show(rsp.msg);
            if (rsp.isSuccess())
                Navigator::backFrom(page());
        }));
    }

    qint64 m_uid;
    QList<GROUP> m_all;
    // Group ids as last loaded, the base that _submit compares against.
    QSet<qint64> m_in;
    QWidget *m_body;
    QVBoxLayout *m_rows;
    QVBoxLayout *m_list;
    MyButton *m_selectAll;
    MyButton *m_selectNone;
    QWidget *m_bar;
    MyButton *m_ok;
};

} // namespace

SetDeviceGroupPage::SetDeviceGroupPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<SetDeviceGroupPageState>(this));
}
