#include "devicelist.h"

#include "batchrun.h"
#include "common.h"
#include "devicecalls.h"
#include "exportmenu.h"
#include "lists/devicefiltermodel.h"
#include "lists/devicelistmodel.h"
#include "lists/devicerowdelegate.h"
#include "lists/searchkeys.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "toast.h"
#include "ui/batchpanel.h"
#include "ui/liverefresh.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/rowlistview.h"
#include "ui/searchfield.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

class DeviceListPageState : public BasePageWidgetState
{
public:
    explicit DeviceListPageState(DeviceListPage *page) : BasePageWidgetState(page), m_page(page)
    {
        m_model = new DeviceListModel(this);
        m_model->setSelectAllRow(page->selMode && !page->selOne);
        m_filter = new DeviceFilterModel(m_model, this);
        m_content = new QWidget(page);
        m_content->setObjectName(QStringLiteral("deviceListContent"));
        m_content->hide();
        m_list = new RowListView(m_content);
        m_list->setObjectName(QStringLiteral("deviceList"));
        m_list->setModel(m_filter);
        auto *delegate = new DeviceRowDelegate(m_list);
        m_list->setItemDelegate(delegate);
        m_list->setFocusPolicy(Qt::StrongFocus);
        m_list->installEventFilter(this);
        m_list->viewport()->installEventFilter(this);
        m_live = new LiveRefresh(page, [this] { _refresh(); });
        // A page of its own on the way (Next Page, or the search's) goes first.
        m_live->waitWhile([this] { return m_pageLoading; });
        // Queued: a tap may close the page, and the view must not be deleted inside its own mouse event.
        QObject::connect(
            m_list, &QListView::clicked, this, [this](const QModelIndex &index) { _onTap(index); },
            Qt::QueuedConnection);
        QObject::connect(delegate, &DeviceRowDelegate::broadcastTapped, this,
                         [this](const QModelIndex &index) { _toggleBroadcast(index); });
        _buildSearchBar();
        _buildSelection();
        // The filter follows the model first: it connected before this.
        QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { _showCounts(); });
        QObject::connect(m_model, &QAbstractItemModel::modelReset, this, [this] { _showCounts(); });
        new SearchKeys(page, m_search);
    }

    DeviceListModel *model() const { return m_model; }
    DeviceFilterModel *filter() const { return m_filter; }
    QListView *list() const { return m_list; }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("devlist"));
        m_list->setAccessibleName(*title);
        DeviceListModel::Look look = m_model->look();
        look.broadcastEdit = m_editMode;
        look.arrow = !m_page->selMode && !m_selecting;
        look.selectBoxes = m_selecting;
        look.today = Common::getNow();
        look.nextPageLoading = m_pageLoading;
        m_model->setLook(look);

        // Texts again, for a language switched while the page is open.
        m_search->setPlaceholderText(Messages::tr(QStringLiteral("search_devices")));
        m_live->retranslate();
        headerActions = {m_live->staleLine(), _exportAction()};
        _addSelectAction();
        m_onlineOnly->setText(Messages::tr(QStringLiteral("online_only")));
        _showCounts();

        QWidget *status = getLoadWidget(m_model->devices().size());
        body = status ? status : m_content;
        bottomBar = _bottomBar();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A tap reaches the page a turn later; the Shift it was made with is kept from its press.
        if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
            m_shiftTap = static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ShiftModifier);
        if (watched == m_list && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Copy))
                return _copyRows();
            return _onListKey(key->key());
        }
        return false;
    }

    void initState() override
    {
        Common::delayRun(this, [this] { _getDeviceList(0); });
    }

private:
    QWidget *_bottomBar()
    {
        if (m_selecting)
            return _selectionBar();
        QString text;
        if (m_page->selMode)
            text = Messages::tr(QStringLiteral("ok"));
        else if (Manager::instance().userId >= 1)
            text = Messages::tr(QStringLiteral("editprivil"));
        else
            return nullptr;
        if (m_editMode)
            text = Messages::tr(QStringLiteral("ok"));
        if (!m_bar) {
            m_bar = new QWidget(m_page);
            auto *row = new QHBoxLayout(m_bar);
            row->setContentsMargins(12, 8, 12, 8);
            m_barButton =
                new MyButton(QString(), [this] { m_page->selMode ? _pickDone() : _switchEditMode(); });
            m_barButton->setObjectName(m_page->selMode ? QStringLiteral("ok") : QStringLiteral("editPrivil"));
            m_barButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            row->addWidget(m_barButton);
        }
        m_barButton->setText(text);
        return m_bar;
    }

    void _buildSearchBar()
    {
        m_search = new SearchField(m_content);
        m_search->setListWidget(m_list);
        QObject::connect(m_search, &SearchField::searchChanged, this, [this](const QString &text) {
            m_filter->setQuery(text);
            _filterChanged();
        });
        // The box does not tick itself: the handler flips it first and then passes the new state
        // to the filter.
        m_onlineOnly = new MyCheckBox(QString(), false, [this] {
            m_onlineOnly->setTicked(!m_onlineOnly->isTicked());
            m_filter->setOnlineOnly(m_onlineOnly->isTicked());
            _filterChanged();
        });
        m_onlineOnly->setObjectName(QStringLiteral("onlineOnly"));

        m_progress = new QProgressBar(m_content);
        m_progress->setObjectName(QStringLiteral("searchProgress"));
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(3);
        m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: #E0E0E0; }"
                                                 "QProgressBar::chunk { background: #2196F3; }"));
        m_progress->hide();
        m_progressText = new QLabel(m_content);
        m_progressText->setObjectName(QStringLiteral("searchStatus"));
        m_progressText->hide();

        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(12, 8, 12, 6);
        bar->setSpacing(12);
        bar->addWidget(m_search, 1);
        bar->addWidget(m_onlineOnly);
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addLayout(bar);
        column->addWidget(m_progress);
        column->addWidget(m_progressText, 0, Qt::AlignHCenter);
        column->addWidget(m_list, 1);
    }

    void _getDeviceList(qint64 pageIdx, bool background = false)
    {
        m_pageLoading = true;
        DeviceCalls::getUserDeviceList(pageIdx, m_page->uids, this,
                                       [this, background](const Answer<DeviceCalls::DevicePage> &rsp) {
                                           background ? _onBackgroundPage(rsp) : _onDeviceList(rsp);
                                       });
    }

    void _onDeviceList(const Answer<DeviceCalls::DevicePage> &rsp)
    {
        m_pageLoading = false;
        if (!_appendPage(rsp)) {
            // "Failed" takes the place of every row, so no earlier pick may go back unseen.
            m_progress->hide();
            m_model->clear();
            m_model->setNextPageRow(false);
            setLoadFailed(true);
            return;
        }
        const bool first = loadState != DL::SUCCESS;
        setLoadSucess(true);
        if (first && m_page->isVisible())
            m_search->setFocus(Qt::OtherFocusReason);
        m_live->started();
        _loadRemaining();
    }

    // A list that is absent counts as empty; one that does not read fails the page.
    bool _appendPage(const Answer<DeviceCalls::DevicePage> &rsp)
    {
        if (!rsp.value)
            return false;
        LiveRefresh::observe(rsp.value->devices);
        m_model->appendDevices(rsp.value->devices);
        m_pageCount = rsp.value->page;
        m_pageIdx = rsp.value->pageIdx;
        _showNextPageRow();
        _showCounts();
        return true;
    }

    // Page indexes start at 0: of 3 pages, index 1 has a next one and index 2 has none. With a
    // count of 0 the answer is no.
    bool _hasNextPage() const { return m_pageIdx < m_pageCount - 1; }

    // A search covers the whole account, so the rest of it loads behind the list; the operator
    // pages by hand only while no search runs.
    void _showNextPageRow() { m_model->setNextPageRow(_hasNextPage() && !m_filter->isFiltering()); }

    void _filterChanged()
    {
        m_model->setSelectAllNarrowed(m_filter->isFiltering());
        if (!m_filter->isFiltering()) {
            m_backgroundFailed = false;
            m_progressText->hide();
        }
        _showNextPageRow();
        _showCounts();
        _loadRemaining();
    }

    void _showCounts() { m_search->setCounts(m_filter->deviceRowCount(), int(m_model->devices().size())); }

    void _loadRemaining()
    {
        if (m_live->inFlight())
            return;
        const bool wanted = m_filter->isFiltering() && _hasNextPage() && !m_backgroundFailed;
        if (wanted && !m_pageLoading) {
            m_progressText->hide();
            m_progress->setRange(0, int(m_pageCount));
            m_progress->setValue(int(m_pageIdx + 1));
            m_progress->show();
            _getDeviceList(m_pageIdx + 1, true);
        } else if (!m_pageLoading) {
            m_progress->hide();
        }
    }

    // A background page that fails ends the loading there; what was found stays.
    void _onBackgroundPage(const Answer<DeviceCalls::DevicePage> &rsp)
    {
        m_pageLoading = false;
        if (!_appendPage(rsp)) {
            m_backgroundFailed = true;
            m_progress->hide();
            m_progressText->setText(Messages::tr(QStringLiteral("failed")));
            m_progressText->show();
            return;
        }
        _loadRemaining();
    }

    void _onTap(const QModelIndex &viewIndex)
    {
        // The row's watch chip keeps its tap.
        if (static_cast<DeviceRowDelegate *>(m_list->itemDelegate())->takeWatchTap())
            return;
        const QModelIndex index = m_filter->mapToSource(viewIndex);
        switch (m_model->kindOf(index)) {
        case DeviceListModel::RowKind::SelectAll:
            _selectAll();
            break;
        case DeviceListModel::RowKind::NextPage:
            _nextPage();
            break;
        case DeviceListModel::RowKind::Device:
            _onDeviceTap(*m_model->devicePosition(index));
            break;
        }
    }

    // Enter does what a tap does, except that in a picker it also finishes the pick with the
    // row. Space ticks in a picker and switches broadcast in edit mode. Both run a turn later,
    // like taps: the page may close, and the view is inside its key event.
    bool _onListKey(int key)
    {
        // Up from the first row goes back to the search field, as Down came from it.
        if (key == Qt::Key_Up && m_list->currentIndex().row() <= 0) {
            m_search->setFocus(Qt::OtherFocusReason);
            return true;
        }
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!enter && key != Qt::Key_Space)
            return false;
        // A persistent index follows its row if others are added or removed before the queued
        // call, and turns invalid if its own row goes.
        const QPersistentModelIndex current(m_filter->mapToSource(m_list->currentIndex()));
        if (current.isValid())
            QMetaObject::invokeMethod(
                this, [this, enter, current] { _onRowKey(enter, current); }, Qt::QueuedConnection);
        return true;
    }

    void _onRowKey(bool enter, const QModelIndex &index)
    {
        const std::optional<qsizetype> position = m_model->devicePosition(index);
        if (!index.isValid()) {
            return;
        } else if (!position) {
            _onTap(m_filter->mapFromSource(index));
        } else if (m_editMode) {
            if (!enter)
                _toggleBroadcast(index);
        } else if (m_selecting) {
            if (!enter)
                _tickForCommand(*position, false);
        } else if (!m_page->selMode) {
            if (enter)
                _openDetail(m_model->device(*position));
        } else {
            if (!enter || !m_model->device(*position).selected)
                _onDeviceTap(*position);
            if (enter)
                _pickDone();
        }
    }

    // A page already on its way makes a second tap meaningless: it would append the same page twice.
    void _nextPage()
    {
        if (m_pageLoading)
            return;
        // The refresh renews the pages loaded; the next one is asked for once it is done.
        if (m_live->inFlight()) {
            m_nextPageWanted = true;
            return;
        }
        _getDeviceList(m_pageIdx + 1);
        setState();
    }

    void _onDeviceTap(qsizetype position)
    {
        if (m_editMode)
            return;
        if (m_selecting) {
            _tickForCommand(position, std::exchange(m_shiftTap, false));
            return;
        }
        if (m_page->selMode) {
            const qint64 uid = m_model->device(position).uid;
            m_model->changeAll([&](POC_DEVICE &d) {
                if (d.uid == uid)
                    d.selected = !d.selected;
                else if (m_page->selOne)
                    d.selected = false;
            });
            return;
        }
        _openDetail(m_model->device(position));
    }

    void _openDetail(const POC_DEVICE &device)
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        // Only the uid is kept for the result; the device reference may no longer hold after the
        // list has changed.
        navigator->open(QStringLiteral("/devdetail"), {{QStringLiteral("iccid"), device.iccid}}, {}, this,
                        [this, uid = device.uid](const QVariant &result) { _onDetailResult(uid, result); });
    }

    void _onDetailResult(qint64 uid, const QVariant &result)
    {
        if (result.typeId() != QMetaType::QVariantMap)
            return;
        const QVariantMap map = result.toMap();
        // Looked up by uid, as positions may have shifted while the detail page was open. A device
        // no longer listed is passed over.
        const std::optional<qsizetype> position = m_model->positionOfUid(uid);
        if (position) {
            const QString action = map.value(QStringLiteral("action")).toString();
            if (action == u"del")
                m_model->removeDevice(*position);
            else if (action == u"name")
                m_model->changeDevice(*position, [&](POC_DEVICE &d) {
                    d.name = map.value(QStringLiteral("param")).toString();
                });
        }
        // A deletion can empty the list, and build then decides anew what to show.
        setState();
    }

    // A search narrows what "all" means to the rows it shows: the operator sees two devices and
    // must not add the whole account unseen.
    void _selectAll()
    {
        if (m_filter->isFiltering()) {
            _tickViewRows(0, m_filter->rowCount() - 1);
            return;
        }
        if (m_page->selAll2Back) {
            _back(QVariant::fromValue(QList<POC_DEVICE>{DeviceListPage::allDevices()}));
            return;
        }
        m_model->changeAll([](POC_DEVICE &d) { d.selected = true; });
    }

    void _pickDone()
    {
        QList<POC_DEVICE> picked;
        // Walks the model and not the filter, so a pick that a later search hides still counts.
        for (const POC_DEVICE &device : m_model->devices()) {
            if (device.selected)
                picked.append(device);
        }
        // An empty pick goes back as an empty variant, which pickDevices reads as no devices.
        _back(picked.isEmpty() ? QVariant() : QVariant::fromValue(picked));
    }

    void _switchEditMode()
    {
        m_editMode = !m_editMode;
        setState();
    }

    // The row shows the new value at once. A refusal puts the old one back, unless the operator has
    // changed the same device again since: that later value is what the operator wants now.
    QModelIndex _sourceIndex(const QModelIndex &index) const
    {
        // The delegate's signal may carry a view index while _onRowKey passes a model one;
        // mapToSource takes only indexes of the filter.
        return index.model() == m_filter ? m_filter->mapToSource(index) : index;
    }

    void _toggleBroadcast(const QModelIndex &index)
    {
        const std::optional<qsizetype> position = m_model->devicePosition(_sourceIndex(index));
        if (!position)
            return;
        const POC_DEVICE &device = m_model->device(*position);
        const qint64 uid = device.uid;
        const qint64 before = device.func_broadcast;
        const qint64 after = before <= 0 ? 1 : 0;
        m_model->changeDevice(*position, [after](POC_DEVICE &d) { d.func_broadcast = after; });
        const quint64 change = ++m_broadcastChanges;
        m_lastBroadcastChange.insert(uid, change);
        m_broadcastPending.insert(change);

        DeviceCalls::setBroadcastPrivil(uid, after, this, [this, uid, before, change](const Answer<> &rsp) {
            m_broadcastPending.remove(change);
            if (rsp.isSuccess())
                return;
            Toast::show(rsp.msg);
            if (m_lastBroadcastChange.value(uid) != change)
                return;
            if (const std::optional<qsizetype> now = m_model->positionOfUid(uid))
                m_model->changeDevice(*now, [before](POC_DEVICE &d) { d.func_broadcast = before; });
        });
    }

    // Asks again for every page loaded, one after another, and brings the rows up to date in place.
    void _refresh()
    {
        m_refreshed.clear();
        m_refreshSince = m_broadcastChanges;
        m_refreshUntil = m_pageIdx;
        _refreshPage(0);
    }

    void _refreshPage(qint64 pageIdx)
    {
        DeviceCalls::getUserDeviceList(
            pageIdx, m_page->uids, this,
            [this](const Answer<DeviceCalls::DevicePage> &rsp) { _onRefreshPage(rsp); });
    }

    void _onRefreshPage(const Answer<DeviceCalls::DevicePage> &rsp)
    {
        if (!rsp.value) {
            m_refreshed.clear();
            _endRefresh(false);
            return;
        }
        LiveRefresh::observe(rsp.value->devices);
        m_refreshed.append(rsp.value->devices);
        m_pageCount = rsp.value->page;
        const qint64 received = rsp.value->pageIdx;
        if (received < m_refreshUntil && received < m_pageCount - 1) {
            _refreshPage(received + 1);
            return;
        }
        m_pageIdx = received;
        const bool wasEmpty = m_model->devices().isEmpty();
        m_model->refreshDevices(std::exchange(m_refreshed, {}),
                                [this](POC_DEVICE &fresh, const POC_DEVICE &held) {
                                    fresh.selected = held.selected;
                                    if (_broadcastUnsettled(held.uid))
                                        fresh.func_broadcast = held.func_broadcast;
                                });
        _showNextPageRow();
        _showCounts();
        if (wasEmpty != m_model->devices().isEmpty())
            setState();
        _endRefresh(true);
    }

    // The operator switched the device's broadcast after the refresh asked, or the answer is still
    // on its way: the row keeps what the operator chose.
    bool _broadcastUnsettled(qint64 uid) const
    {
        const quint64 change = m_lastBroadcastChange.value(uid);
        return change > m_refreshSince || m_broadcastPending.contains(change);
    }

    void _endRefresh(bool ok)
    {
        m_live->finished(ok);
        if (std::exchange(m_nextPageWanted, false))
            _nextPage();
        _loadRemaining();
    }

    QWidget *_exportAction()
    {
        if (!m_export) {
            m_export = ExportMenu::button(m_page, [this] {
                ExportMenu::show(m_page, this,
                                 {Messages::tr(QStringLiteral("devlist")),
                                  [this] { return CsvExport::devices(_shownDevices()); },
                                  [this] { return _hasNextPage(); },
                                  [this](std::function<void()> then) { _loadAllThen(std::move(then)); }});
            });
        }
        m_export->setText(Messages::tr(QStringLiteral("export")));
        return m_export;
    }

    // The devices as the list shows them: in its order, through the search and the online filter.
    QList<POC_DEVICE> _shownDevices() const
    {
        QList<POC_DEVICE> shown;
        shown.reserve(m_filter->rowCount());
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            const QModelIndex index = m_filter->mapToSource(m_filter->index(row, 0));
            if (const std::optional<qsizetype> position = m_model->devicePosition(index))
                shown.append(m_model->device(*position));
        }
        return shown;
    }

    // The ticked devices, or else the row the keyboard is on.
    bool _copyRows()
    {
        QList<POC_DEVICE> rows;
        for (const POC_DEVICE &device : _shownDevices()) {
            if (device.selected)
                rows.append(device);
        }
        if (rows.isEmpty()) {
            if (const std::optional<qsizetype> position =
                    m_model->devicePosition(m_filter->mapToSource(m_list->currentIndex())))
                rows.append(m_model->device(*position));
        }
        ExportMenu::copy(CsvExport::devices(rows));
        return true;
    }

    // Page after page until the service has none left; a page that fails ends it with a toast.
    void _loadAllThen(std::function<void()> then)
    {
        if (!_hasNextPage()) {
            then();
            return;
        }
        if (m_pageLoading || m_live->inFlight()) {
            Common::delayRun(this,
                             [this, then = std::move(then)]() mutable { _loadAllThen(std::move(then)); });
            return;
        }
        m_pageLoading = true;
        DeviceCalls::getUserDeviceList(
            m_pageIdx + 1, m_page->uids, this,
            [this, then = std::move(then)](const Answer<DeviceCalls::DevicePage> &rsp) mutable {
                m_pageLoading = false;
                if (!_appendPage(rsp)) {
                    Toast::show(rsp.msg.isEmpty() ? Messages::tr(QStringLiteral("failed")) : rsp.msg);
                    return;
                }
                _loadAllThen(std::move(then));
            });
    }

    // Selection for commands (management role): a header action switches it on; rows take
    // ticks, Shift ticks the range from the last row tapped, and Restart or Power off go to every
    // ticked device, one after another.
    void _buildSelection()
    {
        m_panel = new BatchPanel(m_content);
        static_cast<QVBoxLayout *>(m_content->layout())->insertWidget(3, m_panel);
    }

    void _addSelectAction()
    {
        if (m_page->selMode || Manager::instance().userId < 1)
            return;
        if (!m_selectAction) {
            MyButtonOptions look;
            look.padding = {12, 4, 12, 4};
            m_selectAction = new MyButton(
                QString(), [this] { _switchSelecting(); }, look, m_page);
            m_selectAction->setObjectName(QStringLiteral("selectMode"));
        }
        m_selectAction->setText(
            Messages::tr(m_selecting ? QStringLiteral("sel_mode_end") : QStringLiteral("sel_mode")));
        headerActions.append(m_selectAction);
    }

    void _switchSelecting()
    {
        if (m_panel->isRunning())
            return;
        m_selecting = !m_selecting;
        m_editMode = false;
        m_anchorUid.reset();
        m_model->changeAll([](POC_DEVICE &d) { d.selected = false; });
        if (!m_selecting)
            m_panel->hide();
        setState();
    }

    QWidget *_selectionBar()
    {
        if (!m_selBar) {
            m_selBar = new QWidget(m_page);
            m_selBar->setObjectName(QStringLiteral("selectionBar"));
            auto *row = new QHBoxLayout(m_selBar);
            row->setContentsMargins(12, 8, 12, 8);
            row->setSpacing(8);
            m_selCount = new QLabel(m_selBar);
            m_selCount->setObjectName(QStringLiteral("selectionCount"));
            row->addWidget(m_selCount, 1);
            const auto add = [&](const char *name, std::function<void()> action) {
                auto *button = new MyButton(QString(), std::move(action), {}, m_selBar);
                button->setObjectName(QLatin1String(name));
                row->addWidget(button);
                return button;
            };
            m_selShown = add("selectShown", [this] { _tickShown(); });
            m_selNone = add("selectNone", [this] {
                m_model->changeAll([](POC_DEVICE &d) { d.selected = false; });
                _showSelection();
            });
            m_selRestart = add("restartSelected", [this] { _confirmCommand(QStringLiteral("RESET")); });
            m_selPowerOff = add("powerOffSelected", [this] { _confirmCommand(QStringLiteral("SHUTDOWN")); });
        }
        m_selShown->setText(Messages::tr(QStringLiteral("sel_shown")));
        m_selNone->setText(Messages::tr(QStringLiteral("sel_none")));
        m_selRestart->setText(Messages::tr(QStringLiteral("restart")));
        m_selPowerOff->setText(Messages::tr(QStringLiteral("poweroff")));
        _showSelection();
        return m_selBar;
    }

    QList<qsizetype> _tickedPositions() const
    {
        QList<qsizetype> ticked;
        const QList<POC_DEVICE> &devices = m_model->devices();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            if (devices.at(i).selected)
                ticked.append(i);
        }
        return ticked;
    }

    void _showSelection()
    {
        if (!m_selBar)
            return;
        const qsizetype count = _tickedPositions().size();
        m_selCount->setText(Messages::tr(QStringLiteral("sel_count")).arg(count));
        const bool idle = !m_panel->isRunning();
        m_selRestart->setDisabled(count == 0 || !idle);
        m_selPowerOff->setDisabled(count == 0 || !idle);
    }

    // The range runs between view rows, so it is what the operator sees between the two taps,
    // whatever the search hides.
    void _tickForCommand(qsizetype position, bool range)
    {
        const POC_DEVICE &device = m_model->device(position);
        const qint64 uid = device.uid;
        const std::optional<qsizetype> anchor =
            m_anchorUid ? m_model->positionOfUid(*m_anchorUid) : std::nullopt;
        if (range && anchor) {
            int from = m_filter->mapFromSource(m_model->indexOfDevice(*anchor)).row();
            int to = m_filter->mapFromSource(m_model->indexOfDevice(position)).row();
            if (from >= 0 && to >= 0) {
                if (from > to)
                    std::swap(from, to);
                _tickViewRows(from, to);
                m_anchorUid = uid;
                _showSelection();
                return;
            }
        }
        m_model->changeDevice(position, [](POC_DEVICE &d) { d.selected = !d.selected; });
        m_anchorUid = uid;
        _showSelection();
    }

    void _tickShown()
    {
        _tickViewRows(0, m_filter->rowCount() - 1);
        _showSelection();
    }

    // Ticks the devices of the view's rows from..to, as the search shows them.
    void _tickViewRows(int from, int to)
    {
        QSet<qint64> rows;
        for (int row = from; row <= to; ++row) {
            const QModelIndex index = m_filter->mapToSource(m_filter->index(row, 0));
            if (const std::optional<qsizetype> position = m_model->devicePosition(index))
                rows.insert(m_model->device(*position).uid);
        }
        m_model->changeAll([&rows](POC_DEVICE &d) { d.selected = d.selected || rows.contains(d.uid); });
    }

    void _confirmCommand(const QString &cmd)
    {
        const QList<qsizetype> ticked = _tickedPositions();
        if (ticked.isEmpty() || m_panel->isRunning())
            return;
        QList<BatchRun::Item> items;
        for (qsizetype position : ticked) {
            const POC_DEVICE &device = m_model->device(position);
            items.append({device.uid, device.name, device.iccid});
        }
        const QString what =
            Messages::tr(cmd == u"RESET" ? QStringLiteral("restart") : QStringLiteral("poweroff"));
        Common::ConfirmOptions options;
        options.destructive = true;
        options.okText = what;
        Common::showConfirmDialog(this,
                                  Messages::tr(QStringLiteral("batch_confirm")).arg(what).arg(items.size()),
                                  2, options, [this, items, cmd, what](std::optional<int> answer) {
                                      if (answer == 1)
                                          _runCommand(items, cmd, what);
                                  });
    }

    void _runCommand(const QList<BatchRun::Item> &items, const QString &cmd, const QString &what)
    {
        if (m_panel->isRunning())
            return;
        if (m_panel->run())
            m_panel->run()->deleteLater();
        auto *run = new BatchRun(
            items,
            [cmd](const BatchRun::Item &item, QObject *receiver, Done<> done) {
                DeviceCalls::sendDeviceCmd(item.key, cmd, receiver, std::move(done));
            },
            this);
        QObject::connect(run, &BatchRun::finished, this, [this] { _showSelection(); });
        m_panel->follow(run, what);
        run->start();
        _showSelection();
    }

    BatchPanel *m_panel = nullptr;
    MyButton *m_selectAction = nullptr;
    bool m_selecting = false;
    bool m_shiftTap = false;
    std::optional<qint64> m_anchorUid;
    QWidget *m_selBar = nullptr;
    QLabel *m_selCount = nullptr;
    MyButton *m_selShown = nullptr;
    MyButton *m_selNone = nullptr;
    MyButton *m_selRestart = nullptr;
    MyButton *m_selPowerOff = nullptr;

    DeviceListPage *m_page;
    MyButton *m_export = nullptr;
    DeviceListModel *m_model;
    DeviceFilterModel *m_filter;
    QWidget *m_content;
    RowListView *m_list;
    SearchField *m_search = nullptr;
    MyCheckBox *m_onlineOnly = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    bool m_backgroundFailed = false;
    QWidget *m_bar = nullptr;
    MyButton *m_barButton = nullptr;
    qint64 m_pageIdx = 0;
    qint64 m_pageCount = 0;
    bool m_pageLoading = false;
    bool m_editMode = false;
    quint64 m_broadcastChanges = 0;
    QHash<qint64, quint64> m_lastBroadcastChange;
    QSet<quint64> m_broadcastPending;
    LiveRefresh *m_live = nullptr;
    QList<POC_DEVICE> m_refreshed;
    qint64 m_refreshUntil = 0;
    quint64 m_refreshSince = 0;
    bool m_nextPageWanted = false;
};

} // namespace

DeviceListPage *DeviceListPage::create(const RouteRequest &request)
{
    // A flag that does not read yields no page. All three are passed on as plain bools, and the
    // constructor takes selOne before selAll2Back, so a swap would compile.
    const std::optional<bool> selMode = request.flag(QStringLiteral("selMode"), false);
    const std::optional<bool> selAll2Back = request.flag(QStringLiteral("selAll2Back"), true);
    const std::optional<bool> selOne = request.flag(QStringLiteral("selOne"), false);
    if (!selMode || !selAll2Back || !selOne)
        return nullptr;
    return new DeviceListPage(request, *selMode, *selOne, *selAll2Back);
}

DeviceListPage::DeviceListPage(const RouteRequest &request, bool selMode, bool selOne, bool selAll2Back)
    : BasePageWidget(request), selMode(selMode), selOne(selOne), selAll2Back(selAll2Back),
      uids(request.argument().value<QList<qint64>>())
{
    setPageState(std::make_unique<DeviceListPageState>(this));
}

// The uid of -1 sets this entry apart from a listed device. Its name is looked up on each call, so
// it is in the current language.
POC_DEVICE DeviceListPage::allDevices()
{
    POC_DEVICE marker;
    marker.uid = -1;
    marker.name = Messages::tr(QStringLiteral("selall"));
    marker.iccid = marker.name;
    return marker;
}

void DeviceListPage::pickDevices(QObject *receiver, const QList<qint64> &leaveOut,
                                 std::function<void(const QList<qint64> &uids)> done)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        return;
    // Select-all is told to tick rows, so the marker with uid -1 cannot end up among the uids.
    // selOne is left out and so stays false, which allows several.
    navigator->open(QStringLiteral("/devicelist"),
                    {{QStringLiteral("selMode"), QStringLiteral("true")},
                     {QStringLiteral("selAll2Back"), QStringLiteral("false")},
                     {QStringLiteral("title"), QStringLiteral("Select devices")}},
                    QVariant::fromValue(leaveOut), receiver,
                    [done = std::move(done)](const QVariant &result) {
                        QList<qint64> uids;
                        for (const POC_DEVICE &device : result.value<QList<POC_DEVICE>>())
                            uids.append(device.uid);
                        // A pick given up or left empty does not call done.
                        if (!uids.isEmpty())
                            done(uids);
                    });
}

QListView *DeviceListPage::listView() const
{
    // The constructor sets no other kind of state, which makes the cast valid here and in the two
    // methods below.
    return static_cast<DeviceListPageState *>(state())->list();
}

DeviceListModel *DeviceListPage::listModel() const
{
    return static_cast<DeviceListPageState *>(state())->model();
}

QModelIndex DeviceListPage::viewIndex(const QModelIndex &modelIndex) const
{
    // A row the filter hides has no view index, so the result is invalid then.
    return static_cast<DeviceListPageState *>(state())->filter()->mapFromSource(modelIndex);
}
