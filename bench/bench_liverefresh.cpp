/*
 * Times one refresh of a filled list on the UI thread, for the group member list and the device
 * list. Generated answers from fleet() go into refreshOnce(), which owns the view and the timing,
 * while each benchmark supplies its model, filter and a merge callback that feeds the model. The
 * view shows the filter, so changes reach the screen through it. Presence is shared across the
 * process and is cleared before each benchmark fills its list.
 */
#include "lists/devicefiltermodel.h"
#include "lists/devicelistmodel.h"
#include "lists/devicerowdelegate.h"
#include "lists/groupmemberdelegate.h"
#include "lists/groupmembermodel.h"
#include "lists/textfiltermodel.h"
#include "manager.h"
#include "presence.h"
#include "ui/liverefresh.h"
#include "ui/rowlistview.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// A group or account of `count` devices as a refresh reads them; `turn` moves a few of them
// offline and renames one, as a shift's half minute does.
QList<POC_DEVICE> fleet(int count, int turn)
{
    QList<POC_DEVICE> devices;
    devices.reserve(count);
    for (int i = 0; i < count; ++i) {
        POC_DEVICE d;
        d.uid = 300000 + i;
        d.user_id = 1001;
        d.iccid = QString::number(860000000000000LL + i);
        d.name = i % 2 ? QStringLiteral("巡逻车 %1").arg(i) : QStringLiteral("Forklift %1").arg(i);
        d.reg_time = QStringLiteral("2024-03-10");
        d.gps_expired_time = QStringLiteral("2026-06-30");
        d.privil = i % 5 ? 0x22 : 0x90;
        // Turn 1 puts rows 39, 79 and so on offline, turn 2 rows 38, 78; the earlier ones come
        // back, so 2,000 devices see 100 changes a turn.
        d.online = (i + turn) % 40 != 0;
        devices.append(d);
    }
    // The list is built anew each turn, so the row renamed last time gets its old name back: two
    // names differ between turns. An empty fleet would divide by zero here.
    devices[turn % count].name = QStringLiteral("Renamed %1").arg(turn);
    return devices;
}

// The refresh's whole stay on the UI thread: the answer's online states reported, the rows
// brought up to date in place, and the next frame laid out and painted.
template <typename Model, typename Merge>
void refreshOnce(benchmark::State &state, Model &model, QAbstractItemModel &shown,
                 QAbstractItemDelegate *delegate, Merge merge)
{
    RowListView view;
    view.setModel(&shown);
    view.setItemDelegate(delegate);
    view.resize(1166, 720);
    view.show();
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int count = int(state.range(0));
    int turn = 0;
    // The first fill comes before the connection below, so a reset it causes is not counted.
    merge(fleet(count, turn));
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    for (auto _ : state) {
        state.PauseTiming();
        QList<POC_DEVICE> fresh = fleet(count, ++turn);
        // Painting the middle of the list untimed gives every turn the same starting frame.
        view.scrollTo(shown.index(count / 2, 0), QAbstractItemView::PositionAtTop);
        view.viewport()->render(&canvas);
        state.ResumeTiming();

        LiveRefresh::observe(fresh);
        merge(std::move(fresh));
        // Work the merge left queued is part of the cost, so it runs inside the timing.
        QCoreApplication::processEvents();
        view.doItemsLayout();
        view.viewport()->render(&canvas);
    }
    state.counters["rows"] = count;
    state.counters["resets"] = resets;
}

void memberListRefresh(benchmark::State &state)
{
    // Matches the user_id in fleet(), making the rows the account's own.
    Manager::instance().userId = 1001;
    Presence::instance().clear();
    GroupMemberModel model;
    TextFilterModel filter;
    filter.setSourceModel(&model);
    // Exists to own the delegate, since a view does not take ownership of one.
    RowListView owner;
    refreshOnce(state, model, filter, new GroupMemberDelegate(&owner), [&model](QList<POC_DEVICE> fresh) {
        model.refreshMembers(std::move(fresh),
                             [](POC_DEVICE &f, const POC_DEVICE &held) { f.selected = held.selected; });
    });
}
BENCHMARK(memberListRefresh)->Arg(2000)->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond);

void deviceListRefresh(benchmark::State &state)
{
    Presence::instance().clear();
    DeviceListModel model;
    DeviceFilterModel filter(&model);
    refreshOnce(state, model, filter, new DeviceRowDelegate, [&model](QList<POC_DEVICE> fresh) {
        // Fresh records carry no selection, so the callback copies it from the held ones.
        model.refreshDevices(std::move(fresh),
                             [](POC_DEVICE &f, const POC_DEVICE &held) { f.selected = held.selected; });
    });
}
BENCHMARK(deviceListRefresh)->Arg(2000)->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
