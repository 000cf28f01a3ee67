#include "grouplist.h"

#include "common.h"
#include "groupcalls.h"
#include "lists/grouplistmodel.h"
#include "lists/grouprowdelegate.h"
#include "lists/textfiltermodel.h"
#include "lists/viewsearch.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "toast.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/rowlistview.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QStyleHints>
#include <QTimer>

namespace {

bool isInteger(const QVariant &value)
{
    // Looks at the stored type instead of asking for a conversion, since QVariant would also turn
    // the text "12" into a number, and a group may have been renamed to just that.
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

class GroupListPageState;

// The group lists on screen or below it, for groupsChanged().
QList<QPointer<GroupListPageState>> &openLists()
{
    static QList<QPointer<GroupListPageState>> lists;
    return lists;
}

class GroupListPageState : public BasePageWidgetState
{
public:
    explicit GroupListPageState(GroupListPage *page) : BasePageWidgetState(page), m_page(page)
    {
        // A destroyed state leaves a null pointer behind instead of removing itself. Clearing
        // those whenever a list opens keeps the static list from growing.
        openLists().removeAll(nullptr);
        openLists().append(this);
        m_model = new GroupListModel(this);
        m_filter = new TextFilterModel(this);
        m_filter->setSourceModel(m_model);
        m_list = new RowListView(page);
        m_list->setObjectName(QStringLiteral("groupList"));
        // The view works with positions in the filter, which differ from the model's as soon as a
        // search hides a row: the first row shown may be the fifth group. View rows must therefore
        // not be used as positions in m_model.
        m_list->setModel(m_filter);
        m_list->setItemDelegate(new GroupRowDelegate(!page->selMode, m_list));
        // Ticks in the picker; in the management role a row only opens.
        m_search = new ViewSearch(page, m_list, m_filter, QStringLiteral("search_groups"), page->selMode);
        const auto tap = [this](const QModelIndex &index) {
            // Queued: a tap may close the page, and the view must not be deleted inside its own
            // event. The id, not the index, crosses the queue: a reload may come first.
            const qint64 gid = index.data(GroupListModel::IdRole).toLongLong();
            QMetaObject::invokeMethod(
                this, [this, gid] { _onTap(gid); }, Qt::QueuedConnection);
        };
        QObject::connect(m_list, &QListView::clicked, this, tap);
        QObject::connect(m_search, &ViewSearch::pressed, this, tap);
        if (page->selMode) {
            auto *selectAllRow = new QWidget(page);
            auto *row = new QHBoxLayout(selectAllRow);
            row->setContentsMargins(12, 12, 12, 0);
            MyButtonOptions grey;
            grey.background = Palette::grey;
            m_selectAll = new MyButton(
                QString(), [this] { _selectAll(); }, grey, selectAllRow);
            m_selectAll->setObjectName(QStringLiteral("selall"));
            row->addWidget(m_selectAll);
            row->addStretch(1);
            m_search->addAboveList(selectAllRow);
        }
        m_list->setMargins({12, page->selMode ? 8 : 12, 12, 12});

        m_bar = new QWidget(page);
        auto *bar = new QHBoxLayout(m_bar);
        bar->setContentsMargins(12, 8, 12, 8);
        bar->setSpacing(12);
        if (page->selMode) {
            m_ok = new MyButton(
                QString(), [this] { _pickDone(); }, {}, m_bar);
            m_ok->setObjectName(QStringLiteral("ok"));
            m_ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            bar->addWidget(m_ok);
        } else {
            m_create = new MyButton(
                QString(), [this] { _createGroups(); }, {}, m_bar);
            m_create->setObjectName(QStringLiteral("createButton"));
            m_create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            bar->addWidget(m_create, 1);
            // Outside this mode m_verify stays null and the create button has the bar to itself.
            if (Manager::instance().isToC) {
                m_verify = new MyButton(
                    QString(), [this] { _verifyCode(); }, {}, m_bar);
                m_verify->setObjectName(QStringLiteral("verifyButton"));
                m_verify->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                bar->addWidget(m_verify, 1);
            }
        }
    }

protected:
    void build() override
    {
        // The texts are set here and not in the constructor, which makes the buttons with empty
        // labels, so building again picks up the language then in force.
        title = Messages::tr(QStringLiteral("glist"));
        m_list->setAccessibleName(*title);
        if (m_selectAll)
            m_selectAll->setText(Messages::tr(QStringLiteral("selall")));
        if (m_ok)
            m_ok->setText(Messages::tr(QStringLiteral("ok")));
        if (m_create)
            m_create->setText(Messages::tr(QStringLiteral("creategroup")));
        if (m_verify)
            m_verify->setText(Messages::tr(QStringLiteral("vicode")));
        m_search->retranslate();
        bottomBar = m_bar;
        QWidget *status = getLoadWidget(m_model->rowCount());
        // A status widget takes the place of the whole search panel; the list is seen only when
        // there is none.
        body = status ? status : m_search->panel();
    }

    void initState() override
    {
        Common::delayRun(this, [this] { _load(); });
    }

public:
    // Later loads keep the old rows on screen until the answer replaces them; a picker keeps its
    // ticks on the groups that are still there.
    void _load()
    {
        GroupCalls::getUserGroupList(this, [this](const Answer<QList<GROUP>> &rsp) {
            if (!rsp.value) {
                setLoadFailed(true);
                return;
            }
            QList<GROUP> groups = *rsp.value;
            QSet<qint64> ticked;
            for (const GROUP &group : m_model->groups()) {
                if (group.selected)
                    ticked.insert(group.gid);
            }
            for (GROUP &group : groups)
                group.selected = ticked.contains(group.gid);
            m_model->setGroups(std::move(groups));
            m_search->apply();
            setLoadSucess(true);
        });
    }

private:
    void _onTap(qint64 gid)
    {
        // The tap was queued, so the group may be gone by now; then nothing happens.
        const std::optional<qsizetype> position = m_model->positionOfGid(gid);
        if (!position)
            return;
        if (!m_page->selMode) {
            _openMembers(m_model->groups().at(*position));
            return;
        }
        // Clearing the others before the tapped row is toggled leaves at most one tick: with A
        // ticked, a tap on B moves the tick to B, and a second tap on B leaves none. The loop runs
        // over the model and not the filter, so a tick hidden by a search is cleared too.
        if (m_page->selOne) {
            for (qsizetype i = 0; i < m_model->rowCount(); ++i) {
                if (i != *position)
                    m_model->setSelected(i, false);
            }
        }
        m_model->setSelected(*position, !m_model->groups().at(*position).selected);
    }

    void _openMembers(const GROUP &group)
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        navigator->open(
            QStringLiteral("/member"),
            {{QStringLiteral("gid"), QString::number(group.gid)}, {QStringLiteral("gname"), group.title}}, {},
            this, [this, gid = group.gid](const QVariant &result) {
                // A text is the group's new title and is put in place without a request; an
                // integer asks for a fresh list. Other results, such as an empty one, change
                // nothing.
                if (result.typeId() == QMetaType::QString) {
                    // Looked up only now, as the group may have moved or vanished while the member
                    // page was open.
                    if (const std::optional<qsizetype> renamed = m_model->positionOfGid(gid))
                        m_model->setTitle(*renamed, result.toString());
                    // The title is one of the texts searched, so a renamed group may start or stop
                    // matching.
                    m_search->apply();
                    setState();
                } else if (isInteger(result)) {
                    _load();
                }
            });
    }

    void _selectAll()
    {
        // A caller that wants a single group cannot be given all of them, so the page stays open
        // with a message.
        if (m_page->selOne) {
            Toast::show(Messages::tr(QStringLiteral("selone")));
            return;
        }
        // Leaves at once, whatever is ticked, with the marker as the sole entry. Callers have to
        // recognise its gid of -1 and not look it up as a group.
        _back(QVariant::fromValue(QList<GROUP>{GroupListPage::allGroups()}));
    }

    // Unlike the device picker, nothing picked is an empty list: the caller asked and got none.
    void _pickDone()
    {
        QList<GROUP> picked;
        // Walks the model and not the filter, so groups ticked earlier are included even when the
        // current search hides them.
        for (const GROUP &group : m_model->groups()) {
            if (group.selected)
                picked.append(group);
        }
        _back(QVariant::fromValue(picked));
    }

    // New groups reach this list through groupsChanged(), as they do when the side menu opened
    // the page, so the result is not needed here.
    void _createGroups()
    {
        if (Navigator *navigator = Navigator::instance())
            navigator->open(QStringLiteral("/addgroup"));
    }

    // The desktop has no camera scanner, so typing the code is the one way in. Each step opens or
    // closes something under the pointer, so the rest of a double click goes nowhere.
    void _verifyCode()
    {
        Common::showConfirmDialogX(this, Messages::tr(QStringLiteral("icode")),
                                   {Messages::tr(QStringLiteral("input_code"))}, {[this] { _inputCode(); }});
    }

    void _inputCode()
    {
        Common::InputOptions options;
        options.maxLength = 12;
        Common::showInputDialog(this, Messages::tr(QStringLiteral("icode")), options,
                                [this](const std::optional<QString> &code) {
                                    if (code && !code->isEmpty())
                                        _sendCode(*code);
                                });
    }

    void _sendCode(const QString &code)
    {
        GroupCalls::verifyGroupiCode(code, this, [this, code](const Answer<GroupCalls::SharedGroup> &rsp) {
            if (!rsp.value) {
                Toast::show(rsp.msg);
                return;
            }
            const qint64 gid = rsp.value->gid;
            const QString name = rsp.value->name;
            // The shared group opens over this list, not over a page opened meanwhile.
            if (!Navigator::isShown(page()))
                return;
            if (Navigator *navigator = Navigator::instance()) {
                navigator->open(QStringLiteral("/membershare"),
                                {{QStringLiteral("gid"), QString::number(gid)},
                                 {QStringLiteral("gname"), name},
                                 {QStringLiteral("token"), code}});
            }
        });
    }

    GroupListPage *m_page;
    GroupListModel *m_model;
    TextFilterModel *m_filter;
    RowListView *m_list;
    ViewSearch *m_search;
    // The buttons that start as null belong to one role: m_selectAll and m_ok to the picker,
    // m_create and m_verify to management. Test them before use, as build() does.
    MyButton *m_selectAll = nullptr;
    QWidget *m_bar;
    MyButton *m_ok = nullptr;
    MyButton *m_create = nullptr;
    MyButton *m_verify = nullptr;
};

} // namespace

GroupListPage *GroupListPage::create(const RouteRequest &request)
{
    const std::optional<bool> selMode = request.flag(QStringLiteral("selMode"), false);
    const std::optional<bool> selOne = request.flag(QStringLiteral("selOne"), false);
    // An absent flag counts as false; an unreadable one yields no page, so callers must expect
    // null.
    if (!selMode || !selOne)
        return nullptr;
    return new GroupListPage(request, *selMode, *selOne);
}

GroupListPage::GroupListPage(const RouteRequest &request, bool selMode, bool selOne)
    : BasePageWidget(request), selMode(selMode), selOne(selOne)
{
    // The state's constructor reads selMode from the page, so it can be made only after the
    // initialisers above have set it.
    setPageState(std::make_unique<GroupListPageState>(this));
}

void GroupListPage::groupsChanged()
{
    // Goes over a copy, so that a list opened or closed meanwhile cannot disturb the loop. The
    // pointers still need the test, since closed pages stay in the list as null until the next one
    // opens.
    for (const QPointer<GroupListPageState> &list : QList(openLists())) {
        if (list)
            list->_load();
    }
}

GROUP GroupListPage::allGroups()
{
    GROUP marker;
    marker.gid = -1;
    marker.title = Messages::tr(QStringLiteral("selall"));
    return marker;
}
