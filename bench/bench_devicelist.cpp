#include "lists/devicefiltermodel.h"
#include "lists/devicelistmodel.h"
#include "lists/devicerowdelegate.h"
#include "lists/groupmemberdelegate.h"
#include "lists/groupmembermodel.h"
#include "lists/textfiltermodel.h"
#include "manager.h"
#include "records.h"
#include "ui/rowlistview.h"

#include <QApplication>
#include <QImage>
#include <QListView>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

// Devices as "getUserDeviceList" answers them, read the way the list page reads them.
QList<POC_DEVICE> devices(int first, int count)
{
    Json list = Json::array();
    for (int i = first; i < first + count; ++i) {
        list.push_back({
            {"uid", 100000 + i},
            {"user_id", "1001"},
            {"iccid", "86" + std::to_string(1000000000000LL + i)},
            {"name", i % 2 ? "巡逻车 " + std::to_string(i) + " 东门岗亭" : "Forklift " + std::to_string(i)},
            {"iccid1", "8986001234567890" + std::to_string(i % 10)},
            {"reg_time", "2024-03-" + std::to_string(10 + i % 18) + " 09:30:00"},
            {"expired_time", "2026-12-" + std::to_string(10 + i % 18) + " 23:59:59"},
            {"gps_expired_time", "2025-06-30 23:59:59"},
            {"rec_expired_time", ""},
            {"func_broadcast", i % 3 == 0 ? 1 : 0},
            {"privil", 0},
            {"disabled", 0},
            {"online", i % 4 ? "1" : "0"},
        });
    }
    return readRecords<POC_DEVICE>(list).value();
}

qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

// What the next frame does: lay the rows out and paint the visible ones.
void layOutVisibleRows(QListView &view, QImage &canvas, int firstRow)
{
    view.doItemsLayout();
    const QAbstractItemModel *rows = view.model();
    view.scrollTo(rows->index(qMin(firstRow, rows->rowCount() - 1), 0), QAbstractItemView::PositionAtTop);
    view.viewport()->render(&canvas);
}

// The device list as the page shows it: a model, the search filter and a view with the painted rows.
struct DeviceList
{
    DeviceListModel model;
    DeviceFilterModel filter{&model};
    QListView view;
    DeviceRowDelegate delegate;
    QImage canvas;

    DeviceList()
    {
        view.setModel(&filter);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.resize(1166, 720);
        view.show();
        canvas = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        model.setLook({false, true, QStringLiteral("2024-03-12"), false});
    }

    void layOutVisibleRows(int firstRow) { ::layOutVisibleRows(view, canvas, firstRow); }
};

// Time: appending one page to a list that already holds many and laying out what is visible.
// Memory: heap held by the whole list afterwards (records, model and view) per row.
void appendPageToLargeList(benchmark::State &state)
{
    const int held = int(state.range(0));
    const int page = int(state.range(1));
    DeviceList list;
    qint64 bytes = 0;
    for (auto _ : state) {
        // Every row is a fresh record as read from the service, so its texts are its own.
        state.PauseTiming();
        list.model.clear();
        const qint64 empty = heapInUse();
        list.model.appendDevices(devices(0, held));
        list.layOutVisibleRows(held - 1);
        QList<POC_DEVICE> next = devices(held, page);
        state.ResumeTiming();

        list.model.appendDevices(std::move(next));
        list.layOutVisibleRows(held - 1);

        state.PauseTiming();
        bytes = heapInUse() - empty;
        state.ResumeTiming();
    }
    state.counters["rows"] = held + page;
    state.counters["bytes_per_row"] = double(bytes) / (held + page);
}
BENCHMARK(appendPageToLargeList)->Args({10000, 1000})->Iterations(50)->Unit(benchmark::kMillisecond);

// One keystroke in the search field over 10,000 devices of mixed Latin and Chinese names: the
// filter runs over every row and the visible rows are laid out and painted.
struct Keystroke
{
    const char *before;
    const char *after;
};
constexpr Keystroke keystrokes[] = {
    {"", "f"},                       // first letter: most rows pass
    {"forklif", "forklift"},         // narrowing, half the rows pass
    {"forklift 12", "forklift 123"}, // a handful pass
    {"巡逻", "巡逻车"},              // Chinese
    {"86100000000", "861000000001"}, // IMEI prefix
    {"forklift 123", "forklift 12"}, // backspace: rows come back
};

void filterKeystroke(benchmark::State &state)
{
    const Keystroke stroke = keystrokes[state.range(0)];
    DeviceList list;
    list.model.appendDevices(devices(0, 10000));
    list.layOutVisibleRows(0);
    for (auto _ : state) {
        state.PauseTiming();
        list.filter.setQuery(QString::fromUtf8(stroke.before));
        list.layOutVisibleRows(0);
        state.ResumeTiming();

        list.filter.setQuery(QString::fromUtf8(stroke.after));
        list.layOutVisibleRows(0);
    }
    state.SetLabel(QStringLiteral("\"%1\" -> \"%2\"")
                       .arg(QString::fromUtf8(stroke.before), QString::fromUtf8(stroke.after))
                       .toStdString());
    state.counters["rows_shown"] = list.filter.deviceRowCount();
}
BENCHMARK(filterKeystroke)->DenseRange(0, 5)->Iterations(30)->Unit(benchmark::kMillisecond);

// The same keystrokes over a talk group of 2,000 members, the rows plain or with their privilege
// boxes; all of them the account's own, so the IMEI finds them too.
void memberFilterKeystroke(benchmark::State &state)
{
    const Keystroke stroke = keystrokes[state.range(0)];
    Manager::instance().userId = 1001;
    GroupMemberModel model;
    TextFilterModel filter;
    filter.setSourceModel(&model);
    RowListView view;
    view.setModel(&filter);
    view.setItemDelegate(new GroupMemberDelegate(&view));
    view.resize(1166, 720);
    view.show();
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    model.setMembers(devices(0, 2000));
    model.setPrivilEdit(state.range(1) != 0);
    layOutVisibleRows(view, canvas, 0);
    for (auto _ : state) {
        state.PauseTiming();
        filter.setSearch(QString::fromUtf8(stroke.before));
        layOutVisibleRows(view, canvas, 0);
        state.ResumeTiming();

        filter.setSearch(QString::fromUtf8(stroke.after));
        layOutVisibleRows(view, canvas, 0);
    }
    state.SetLabel(QStringLiteral("\"%1\" -> \"%2\"%3")
                       .arg(QString::fromUtf8(stroke.before), QString::fromUtf8(stroke.after),
                            state.range(1) ? QStringLiteral(", privileges") : QString())
                       .toStdString());
    state.counters["rows_shown"] = filter.shownCount();
}
BENCHMARK(memberFilterKeystroke)
    ->ArgsProduct({{0, 1, 3, 4}, {0, 1}})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
