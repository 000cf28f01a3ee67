/*
 * Fetches one device's GPS fixes for a day and draws those within a chosen span of time. Picking a
 * device, a date or a time leads to _showTrack(), which fetches the day unless m_fixes still holds
 * it, then has _draw() read and filter it on the thread pool and run the resulting map calls. Each
 * showing takes a number from m_showing, and callbacks with an older number return without
 * touching the page. The fixes shown at the end are also what the export writes, so it is
 * available once a showing has found some.
 */
#include "locgpstrack.h"

#include "common.h"
#include "gps.h"
#include "locationcalls.h"
#include "locmap.h"
#include "manager.h"
#include "mapscript.h"
#include "mapwindow.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "saveas.h"
#include "shortcuts.h"
#include "toast.h"
#include "trackexport.h"
#include "trackfigures.h"
#include "ui/labels.h"
#include "ui/locpickers.h"
#include "ui/mybutton.h"
#include "ui/palette.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// What the thread pool hands back: the day's fixes as kept, the calls that draw the span, and the
// span's own fixes in WGS-84 with their figures, for the status line and the export.
struct TrackDrawing
{
    QList<DayFix> fixes;
    MapCalls calls;
    QList<DayFix> shown;
    TrackFigures figures;
};

// Runs on a pool thread, so it works from its arguments alone and touches neither the page nor the
// map. The whole day is handed back beside the filtered fixes, so that another span can be drawn
// from it without a fetch.
TrackDrawing drawSpan(const QList<DayFix> &fixes, const TrackSpan &span)
{
    QList<DayFix> shown;
    for (const DayFix &fix : fixes) {
        if (span.contains(fix.time))
            shown.append(fix);
    }
    const TrackFigures figures = TrackFigures::of(shown);
    // The figures are taken above, before shown is moved from.
    return {fixes, GpsTrack::mapCalls(GpsTrack::build(fixes, span)), std::move(shown), figures};
}

// Adds the format's suffix unless the path already ends with it in either case: for GPX, "day.GPX"
// stays as it is, while "day" becomes "day.gpx" and "day.kml" becomes "day.kml.gpx".
QString suffixed(const QString &path, TrackExport::Format format)
{
    const QString suffix =
        format == TrackExport::Format::Gpx ? QStringLiteral(".gpx") : QStringLiteral(".kml");
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

// Holds the choices, the day last fetched and the state of the current showing. The actions change
// these fields and call setState(); build() then writes them to the widgets.
class LocGpsTrackPageState : public LocMapPageState
{
public:
    explicit LocGpsTrackPageState(BasePageWidget *page) : LocMapPageState(page)
    {
        setLoadSucess();
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        // The buttons start without text, as build() sets it from the choices and the language.
        const auto button = [row](const char *name, std::function<void()> action) {
            auto *b = new MyButton(QString(), std::move(action));
            b->setObjectName(QString::fromLatin1(name));
            row->addWidget(b);
            return b;
        };
        m_deviceButton = button("device", [this] { _pickDevice(); });
        m_dateButton = button("date", [this] { _pickDate(); });
        m_startButton = button("start", [this] { _pickTime(true); });
        m_endButton = button("end", [this] { _pickTime(false); });
        m_exportButton = button("export", [this] { _export(); });
        // The chosen device, live, in a window of its own; the track stays here.
        m_windowButton = button("open_map_window", [this] {
            if (!m_device.isEmpty())
                MapWindow::open(m_device);
        });
        // Goes through the button's click, so the key meets the same check for an empty device.
        Shortcuts::bind(Shortcuts::Id::OpenMap, m_windowButton, [this] { m_windowButton->click(); });
        row->addStretch(1);
        controls()->addLayout(row);
        // The figures follow the status text on its line, apart so that the status keeps its text.
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addStretch(1);
        m_statusLabel = plainLabel(QString(), 12, Palette::grey);
        m_statusLabel->setObjectName(QStringLiteral("status"));
        line->addWidget(m_statusLabel);
        m_figuresLabel = plainLabel(QString(), 12, Palette::grey);
        m_figuresLabel->setObjectName(QStringLiteral("figures"));
        line->addWidget(m_figuresLabel);
        line->addStretch(1);
        controls()->addLayout(line);
    }

protected:
    // Derives all texts and states from the fields, so it can run at any moment, also in the
    // middle of a load. Choices not made yet show a prompt in their place.
    void build() override
    {
        title = Messages::tr(QStringLiteral("gpstrack"));
        m_deviceButton->setText(m_deviceName.value_or(Messages::tr(QStringLiteral("sel_device"))));
        m_dateButton->setText(m_date.value_or(Messages::tr(QStringLiteral("sel_date"))));
        m_startButton->setText(m_startTime);
        m_endButton->setText(m_endTime);
        m_statusLabel->setText(Messages::tr(m_status.value_or(QStringLiteral("sel_dev_and_date"))));
        m_figuresLabel->setText(m_figures ? QStringLiteral("· ") + m_figures->text() : QString());
        m_figuresLabel->setVisible(m_figures.has_value());
        m_exportButton->setText(Messages::tr(QStringLiteral("export")));
        // _showTrack() empties m_shown, so the export is off from the start of a showing until
        // fixes have been drawn.
        m_exportButton->setDisabled(m_shown.isEmpty());
        m_windowButton->setText(Messages::tr(QStringLiteral("open_map_window")));
        m_windowButton->setToolTip(Shortcuts::tip(m_windowButton->text(), Shortcuts::Id::OpenMap));
        m_windowButton->setVisible(!m_device.isEmpty());
        body = mapBody();
    }

private:
    void _pickDevice()
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        navigator->open(QStringLiteral("/devicelist"),
                        {{QStringLiteral("selMode"), QStringLiteral("true")},
                         {QStringLiteral("selOne"), QStringLiteral("true")},
                         {QStringLiteral("userId"), QStringLiteral("0")},
                         {QStringLiteral("selAll2Back"), QStringLiteral("false")}},
                        {}, this, [this](const QVariant &result) {
                            const QList<POC_DEVICE> picked = result.value<QList<POC_DEVICE>>();
                            if (picked.isEmpty())
                                return;
                            m_device = {picked.first().toSimple()};
                            m_deviceName = picked.first().name;
                            // The kept fixes belong to the device before this one; left in place,
                            // they would be drawn under the new name.
                            m_fixes.reset();
                            // Needed besides the one in _showTrack(), which returns early while no
                            // date is chosen and would leave the old name on the button.
                            setState();
                            _showTrack();
                        });
    }

    void _pickDate()
    {
        const QDate today = QDate::currentDate();
        const QDate initial = m_date ? QDate::fromString(*m_date, QStringLiteral("yyyy-MM-dd")) : today;
        LocPickers::pickDate(this, initial, LocGpsTrackPage::firstDay(), today, [this](QDate picked) {
            // Dropped even if the same day is picked again, so picking today once more fetches the
            // fixes that have come in since.
            m_fixes.reset();
            m_date = picked.toString(QStringLiteral("yyyy-MM-dd"));
            setState();
            _showTrack();
        });
    }

    // The picker's choice is kept to the minute and the seconds are set here: 08:30 becomes
    // 08:30:01 as a start and 08:30:59 as an end, so the same minute at both ends still leaves a
    // span. m_fixes stays, as the day has not changed.
    void _pickTime(bool start)
    {
        const QString current = start ? m_startTime : m_endTime;
        // The date is a filler for parsing; just the time part is used.
        const QDateTime initial = QDateTime::fromString(QStringLiteral("2000-01-01 ") + current,
                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        LocPickers::pickTime(this, initial.time(), [this, start](QTime picked) {
            const QString minute = picked.toString(QStringLiteral("HH:mm"));
            if (start)
                m_startTime = minute + QStringLiteral(":01");
            else
                m_endTime = minute + QStringLiteral(":59");
            setState();
            _showTrack();
        });
    }

    void _showTrack()
    {
        // Both choices are needed, and they may be made in either order: the first one ends here,
        // the second starts the showing.
        if (m_device.isEmpty() || !m_date)
            return;
        // A newer showing supersedes one still waiting, so two tracks are never drawn together.
        const int showing = ++m_showing;
        map()->clear();
        m_status = QStringLiteral("load_gps_data");
        m_shown.clear();
        m_figures.reset();
        setState();
        // Fixed now and carried through the callbacks, so that the request and the filter belong
        // to the same choice of times.
        const TrackSpan span = TrackSpan::of(*m_date, m_startTime, m_endTime);
        if (m_fixes) {
            // The work gets its own copy of the fixes, since m_fixes may be reset while the pool
            // thread is reading.
            _draw(showing, [fixes = *m_fixes, span] { return drawSpan(fixes, span); });
            return;
        }
        const qint64 tuid = m_device.first().uid;
        // Two requests in a row: the first answers with the address of the day's data, the second
        // fetches its bytes. The showing is checked after each, as the choice may change during
        // either.
        LocationCalls::getTracker(tuid, *m_date, this, [this, showing, span](const Answer<QString> &rsp) {
            if (showing != m_showing)
                return;
            if (!rsp.value) {
                m_status = QStringLiteral("failed");
                setState();
                return;
            }
            Manager::getBytesFromURL(*rsp.value, this, [this, showing, span](const QByteArray &body) {
                if (showing != m_showing)
                    return;
                _draw(showing,
                      [body, span] { return drawSpan(GpsText::dayFixes(QByteArrayView(body)), span); });
            });
        });
    }

    // Reading a day of lines takes long enough to stall the window, so it runs on the thread pool.
    void _draw(int showing, std::function<TrackDrawing()> work)
    {
        runInBackground<TrackDrawing>(
            this, std::move(work), [this, showing](const std::optional<TrackDrawing> &drawing) {
                // Returning before m_fixes is set matters too: a late result for an earlier device
                // or date would otherwise be kept as the current day.
                if (showing != m_showing)
                    return;
                if (!drawing) {
                    // Out of memory: nothing is kept, so the next showing asks again.
                    m_fixes.reset();
                    m_status = QStringLiteral("failed");
                    setState();
                    return;
                }
                // Kept even when the span holds no fix, so that widening the times draws from
                // memory.
                m_fixes = drawing->fixes;
                map()->run(drawing->calls, this,
                           [this, showing, shown = drawing->shown, figures = drawing->figures] {
                               if (showing != m_showing)
                                   return;
                               // An empty span is no failure: the status says so, and m_shown and
                               // m_figures stay as _showTrack() cleared them, which keeps the
                               // export off.
                               m_status = shown.isEmpty() ? QStringLiteral("no_gps_data")
                                                          : QStringLiteral("load_success");
                               if (!shown.isEmpty()) {
                                   m_shown = shown;
                                   m_figures = figures;
                               }
                               setState();
                           });
            });
    }

    void _export()
    {
        // Fixes are shown only after a device and a date were chosen, so past this check
        // m_deviceName and m_date can be dereferenced.
        if (m_shown.isEmpty())
            return;
        // The track is taken now: a new showing may replace it while the dialog is open.
        const TrackExport::Track track{*m_deviceName, m_shown, Messages::tr(QStringLiteral("track_start")),
                                       Messages::tr(QStringLiteral("track_end"))};
        SaveAs::ask(page(), this,
                    {QStringLiteral("exportDialog"),
                     {{QStringLiteral("GPX (*.gpx)"), QStringLiteral("gpx")},
                      {QStringLiteral("KML (*.kml)"), QStringLiteral("kml")}},
                     Common::suggestedFileName(*m_deviceName + u' ' + *m_date) + QStringLiteral(".gpx")},
                    [this, track](const SaveAs::Choice &choice) { _write(choice, track); });
    }

    // A day takes tens of milliseconds to write and longer to reach the disk.
    void _write(const SaveAs::Choice &choice, const TrackExport::Track &track)
    {
        // KML is the second type offered.
        const TrackExport::Format format =
            choice.type == 1 ? TrackExport::Format::Kml : TrackExport::Format::Gpx;
        // Settled once, so that the file written and the path in the message are the same.
        const QString target = suffixed(choice.path, format);
        SaveAs::write(
            this, [target, format, track] { return TrackExport::save(target, format, track); },
            [target](const std::optional<QString> &error) {
                // No value means the file was saved; otherwise it is the text of the error.
                if (error)
                    Toast::show(Messages::tr(QStringLiteral("export_failed")) + *error);
                else
                    Toast::show(
                        Messages::tr(QStringLiteral("export_saved")).arg(QDir::toNativeSeparators(target)));
            });
    }

    MyButton *m_deviceButton;
    MyButton *m_windowButton;
    MyButton *m_dateButton;
    MyButton *m_startButton;
    MyButton *m_endButton;
    MyButton *m_exportButton;
    QLabel *m_statusLabel;
    QLabel *m_figuresLabel;

    std::optional<QString> m_deviceName;
    // Empty or one device; a list because MapWindow::open() takes one.
    QList<SIMPLE_DEVICE> m_device;
    // As yyyy-MM-dd, the form that the button, the request and the span share.
    std::optional<QString> m_date;
    QString m_startTime = QStringLiteral("00:00:01");
    QString m_endTime = QStringLiteral("23:59:59");
    // The key of the status line's text, resolved when drawn so that it follows the language.
    std::optional<QString> m_status;
    // The day's fixes as fetched last; kept while only the times change.
    std::optional<QList<DayFix>> m_fixes;
    // The fixes of the span last shown, in WGS-84, and their figures; empty while none is shown.
    QList<DayFix> m_shown;
    std::optional<TrackFigures> m_figures;
    // The number of the latest showing; callbacks compare their own with it.
    int m_showing = 0;
};

} // namespace

LocGpsTrackPage::LocGpsTrackPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<LocGpsTrackPageState>(this));
}
