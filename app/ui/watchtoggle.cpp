#include "watchtoggle.h"

#include "manager.h"
#include "messages.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/roundedpanel.h"
#include "watchlist.h"

#include <QEvent>
#include <QPainter>

namespace {

constexpr int chipFontSize = 12;
constexpr int chipHeight = 22;
constexpr int dotSize = 6;

QFont chipFont(const QFont &base)
{
    return Fonts::pixelFont(base, chipFontSize);
}

QString tipFor(WatchToggle::What what)
{
    switch (what) {
    case WatchToggle::What::Device:
        return Messages::tr(QStringLiteral("watch_device_tip"));
    case WatchToggle::What::Location:
        return Messages::tr(QStringLiteral("watch_location_tip"));
    case WatchToggle::What::Group:
        return Messages::tr(QStringLiteral("watch_group_tip"));
    }
    return {};
}

} // namespace

WatchToggle::WatchToggle(What what, qint64 id, const QString &name, QWidget *parent)
    : QAbstractButton(parent), m_what(what), m_id(id), m_name(name)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        toggle(m_what, m_id, m_name);
        sync();
    });
    connect(&WatchList::instance(), &WatchList::changed, this, &WatchToggle::sync);
    // Texts follow a language switch.
    connect(&Manager::instance().eventBus, &EventBus::posted, this, &WatchToggle::sync);
    sync();
}

QString WatchToggle::textFor(What what, bool on)
{
    if (what == What::Location)
        return Messages::tr(on ? QStringLiteral("watching_location") : QStringLiteral("watch_location"));
    return Messages::tr(on ? QStringLiteral("watching") : QStringLiteral("watch"));
}

QSize WatchToggle::chipSize(const QFont &base, What what, bool on)
{
    return {Fonts::textWidth(chipFont(base), textFor(what, on)) + 20 + dotSize, chipHeight};
}

void WatchToggle::paintChip(QPainter &painter, const QRect &chip, What what, bool on, const QFont &base)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline =
        roundedPath(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadii::all(chip.height() / 2.0));
    if (on)
        painter.fillPath(outline, Palette::blue);
    else
        painter.strokePath(outline, QPen(Palette::blue, 1));
    const QColor ink = on ? QColor(Qt::white) : Palette::blue;
    const QRectF dot(chip.left() + 8, chip.center().y() - dotSize / 2.0 + 0.5, dotSize, dotSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(dot);
    painter.setPen(ink);
    painter.setFont(chipFont(base));
    painter.drawText(
        QRect(int(dot.right()) + 4, chip.top(), chip.right() - int(dot.right()) - 8, chip.height()),
        Qt::AlignCenter | Qt::TextSingleLine, textFor(what, on));
    painter.restore();
}

bool WatchToggle::isOn(What what, qint64 id)
{
    const WatchList &list = WatchList::instance();
    switch (what) {
    case What::Device:
        return list.watchesDevice(id);
    case What::Location:
        return list.watchesLocation(id);
    case What::Group:
        return list.watchesGroup(id);
    }
    return false;
}

void WatchToggle::toggle(What what, qint64 id, const QString &name)
{
    WatchList &list = WatchList::instance();
    const bool on = !isOn(what, id);
    switch (what) {
    case What::Device:
        list.setDevice(id, name, on);
        break;
    case What::Location:
        list.setLocation(id, name, on);
        break;
    case What::Group:
        list.setGroup(id, name, on);
        break;
    }
}

QSize WatchToggle::sizeHint() const
{
    return chipSize(font(), m_what, isChecked());
}

void WatchToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize size = chipSize(font(), m_what, isChecked());
    const QRect chip(QPoint(0, (height() - size.height()) / 2), size);
    paintChip(painter, chip, m_what, isChecked(), font());
    if (hasFocus()) {
        painter.setPen(QPen(Palette::blueAccent, 1, Qt::DotLine));
        painter.drawRect(chip.adjusted(-2, -2, 1, 1));
    }
}

void WatchToggle::sync()
{
    const bool on = isOn(m_what, m_id);
    setChecked(on);
    setText(textFor(m_what, on));
    setAccessibleName(textFor(m_what, on));
    setToolTip(tipFor(m_what));
    setFixedSize(chipSize(font(), m_what, on) + QSize(4, 4));
    update();
}

bool WatchChipTap::handle(const QEvent *event, const QModelIndex &index, bool onChip, WatchToggle::What what,
                          qint64 id, const QString &name)
{
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressed = onChip ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false;
    }
    m_tapped = onChip && m_pressed == index;
    m_pressed = QPersistentModelIndex();
    if (m_tapped)
        WatchToggle::toggle(what, id, name);
    return m_tapped;
}
