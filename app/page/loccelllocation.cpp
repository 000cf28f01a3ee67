#include "loccelllocation.h"

#include "locationcalls.h"
#include "locmap.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "ui/flowlayout.h"
#include "ui/hyperlinktext.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/myclickable.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/progressindicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

// The first wait follows each handled answer, the last of a pass included, and the second comes on
// top between passes. With 2000 and 1000, a single device whose answer was empty is asked again
// about 3 s later.
int LocCellLocationPage::deviceGapMs = 2000;
int LocCellLocationPage::passGapMs = 1000;

namespace {

// A crossed-out wireless symbol.
QLabel *noSignalIcon(const QColor &color)
{
    constexpr int size = 14;
    QPixmap pixmap = Pixmaps::canvas(QSize(size, size));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The arcs share this centre, (7, 11.5) in the 14-pixel square, so the largest, with radius
    // 9.5, peaks at y = 2 and stays inside. Angles are in sixteenths of a degree: from 45 degrees
    // over 90, which centres each arc on straight up.
    const QPointF base(size / 2.0, size - 2.5);
    for (double r : {3.5, 6.5, 9.5})
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    p.setBrush(color);
    p.drawEllipse(base, 1.2, 1.2);
    p.drawLine(QPointF(2, 2), QPointF(size - 2, size - 2));
    p.end();
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("noSignal"));
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

QString deviceCountLink(qsizetype count)
{
    return QStringLiteral("展开设备(%1)").arg(count);
}

class LocCellLocationPageState : public LocMapPageState
{
public:
    explicit LocCellLocationPageState(BasePageWidget *page) : LocMapPageState(page)
    {
        setLoadSucess();
        MyButtonOptions wide;
        wide.width = 256;
        m_select = new MyButton(
            QString(), [this] { _selectGroup(); }, wide);
        m_select->setObjectName(QStringLiteral("sel_group"));
        controls()->addWidget(m_select, 0, Qt::AlignLeft);

        m_panel = new QWidget;
        m_panel->setObjectName(QStringLiteral("devicePanel"));
        auto *panelColumn = new QVBoxLayout(m_panel);
        panelColumn->setContentsMargins(0, 0, 0, 0);
        panelColumn->setSpacing(6);
        m_chips = new QWidget;
        m_chips->setObjectName(QStringLiteral("chips"));
        m_chipFlow = new FlowLayout(8, m_chips);
        panelColumn->addWidget(m_chips);
        auto *hintRow = new QHBoxLayout;
        hintRow->setSpacing(24);
        hintRow->addStretch(1);
        hintRow->addWidget(plainLabel(QStringLiteral("此操作较耗时，请耐心等待"), 12, Palette::lightGrey));
        m_toggle = new HyperlinkText(QString(), [this] {
            m_expanded = !m_expanded;
            setState();
        });
        m_toggle->setObjectName(QStringLiteral("expandLink"));
        hintRow->addWidget(m_toggle);
        panelColumn->addLayout(hintRow);
        m_panel->hide();
        controls()->addWidget(m_panel);
    }

protected:
    // Shows whatever m_entries holds at the moment. A loaded group without devices still shows the
    // panel, collapsed and with a count of 0, while before the first loaded group there is no
    // panel at all.
    void build() override
    {
        title = QStringLiteral("基站定位");
        m_select->setText(Messages::tr(QStringLiteral("sel_group")));
        m_panel->setVisible(m_entries.has_value());
        if (m_entries) {
            _fillChips();
            m_chips->setVisible(m_expanded);
            m_toggle->setText(m_expanded ? QStringLiteral("收缩") : deviceCountLink(m_entries->size()));
        }
        body = mapBody();
    }

private:
    void _selectGroup()
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        navigator->open(QStringLiteral("/grouplist"),
                        {{QStringLiteral("selMode"), QStringLiteral("true")},
                         {QStringLiteral("userId"), QStringLiteral("0")},
                         {QStringLiteral("selAll2Back"), QStringLiteral("false")}},
                        {}, this, [this](const QVariant &result) {
                            const QList<GROUP> picked = result.value<QList<GROUP>>();
                            // A result without groups leaves the current group and its pass as
                            // they are; of several groups only the first is used.
                            if (!picked.isEmpty())
                                _loadGroup(picked.first().gid);
                        });
    }

    void _loadGroup(qint64 gid)
    {
        // Numbered when chosen: only the answer for the latest choice counts, whatever the order
        // in which the answers arrive.
        const int choice = ++m_choice;
        LocationCalls::getGroupCellLocation(
            gid, this, [this, choice](const Answer<QList<CellLocation>> &rsp) {
                if (choice != m_choice || !rsp.value)
                    return;
                // The earlier group's pass ends here and its markers go with it.
                ++m_group;
                if (m_entries) {
                    MapCalls removals;
                    for (const CellLocation &entry : std::as_const(*m_entries)) {
                        if (entry.located())
                            removals.delMarker(entry.uid);
                    }
                    map()->run(removals);
                }
                QList<CellLocation> entries = *rsp.value;
                for (CellLocation &entry : entries)
                    entry.done = !entry.online;
                m_entries = entries;
                m_expanded = !entries.isEmpty();
                setState();
                if (!entries.isEmpty())
                    _lookup(0, true, m_group);
            });
    }

    // One pass over the entries in order; an entry whose position was not ready yet asks for
    // another pass.
    void _lookup(qsizetype index, bool allAnswered, int group)
    {
        if (group != m_group)
            return;
        QList<CellLocation> &entries = *m_entries;
        while (index < entries.size()) {
            CellLocation &entry = entries[index];
            if (entry.done) {
                ++index;
                continue;
            }
            if (++entry.tries > LocCellLocationPage::maxTries) {
                entry.done = entry.failed = true;
                setState();
                ++index;
                continue;
            }
            break;
        }
        if (index >= entries.size()) {
            if (!allAnswered) {
                QTimer::singleShot(LocCellLocationPage::passGapMs, this,
                                   [this, group] { _lookup(0, true, group); });
            }
            return;
        }
        const qint64 uid = entries.at(index).uid;
        LocationCalls::getDeviceLatLng(
            uid, this, [this, index, allAnswered, group](const Answer<LocationCalls::CellPosition> &rsp) {
                if (group == m_group)
                    _answered(index, rsp, allAnswered, group);
            });
    }

    void _answered(qsizetype index, const Answer<LocationCalls::CellPosition> &rsp, bool allAnswered,
                   int group)
    {
        using State = LocationCalls::CellPosition::State;
        const auto next = [this, index, group](bool answered) {
            QTimer::singleShot(LocCellLocationPage::deviceGapMs, this,
                               [this, index, answered, group] { _lookup(index + 1, answered, group); });
        };
        if (!rsp.value) {
            next(allAnswered);
            return;
        }
        const LocationCalls::CellPosition &position = *rsp.value;
        if (position.state == State::NotReady) {
            next(false);
            return;
        }
        CellLocation &entry = (*m_entries)[index];
        // A coordinate that is not a decimal number fails the entry like a short answer.
        if (position.state == State::Unreadable) {
            entry.done = entry.failed = true;
            setState();
            next(allAnswered);
            return;
        }
        entry.latitude = position.lat;
        entry.longitude = position.lng;
        entry.place = position.place;
        entry.done = true;
        MapCalls calls;
        calls.delMarker(entry.uid);
        calls.addSpecialMarker(entry.uid, position.lat, position.lng,
                               entry.name + QStringLiteral(" @ ") + *entry.place,
                               QStringLiteral("marker_red.png"));
        calls.center(position.lat, position.lng);
        map()->run(calls, this, [this, next, allAnswered, group] {
            if (group != m_group)
                return;
            setState();
            next(allAnswered);
        });
    }

    void _fillChips()
    {
        // The chips are built anew from the entries each time, so they keep no state of their own
        // and cannot disagree with m_entries.
        clearLayout(m_chipFlow);
        for (const CellLocation &entry : std::as_const(*m_entries))
            m_chipFlow->addWidget(_chip(entry));
    }

    QWidget *_chip(const CellLocation &entry)
    {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(plainLabel(entry.name, 12, entry.online ? Palette::darkText : Palette::grey));
        // Unfinished shows the spinner, given up the red icon, offline the grey one; a located
        // device has its name alone.
        if (!entry.done) {
            auto *busy = new ProgressIndicator(Palette::blue, 6);
            busy->setObjectName(QStringLiteral("busy"));
            row->addWidget(busy);
        } else if (!entry.online || entry.failed) {
            row->addWidget(noSignalIcon(entry.failed ? Palette::red : Palette::grey));
        }
        // The click keeps the uid and not the entry, because the reference would dangle once
        // another group replaces the list.
        const qint64 uid = entry.uid;
        auto *chip = new MyClickable(content, [this, uid] { _centreOn(uid); });
        chip->setObjectName(QStringLiteral("chip%1").arg(uid));
        return chip;
    }

    void _centreOn(qint64 uid)
    {
        for (const CellLocation &entry : std::as_const(*m_entries)) {
            // A device still being looked up, offline or given up has no position, and its
            // latitude and longitude of 0 must not move the map.
            if (entry.uid == uid && entry.located())
                map()->center(entry.latitude, entry.longitude);
        }
    }

    MyButton *m_select;
    QWidget *m_panel;
    QWidget *m_chips;
    FlowLayout *m_chipFlow;
    HyperlinkText *m_toggle;

    // Without a value until the first group has loaded; an empty list is a loaded group that has
    // no devices.
    std::optional<QList<CellLocation>> m_entries;
    // Turned by the link and set afresh by each loaded group: open if it has devices.
    bool m_expanded = false;
    // Bumped by every chosen group; an answer for an earlier choice is not used.
    int m_choice = 0;
    // Bumped by every loaded group; a pass of an earlier group stops.
    int m_group = 0;
};

} // namespace

LocCellLocationPage::LocCellLocationPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<LocCellLocationPageState>(this));
}
