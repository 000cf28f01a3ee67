#include "seekslider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStylePainter>

namespace {

constexpr int bandHeight = 10;

} // namespace

SeekSlider::SeekSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

void SeekSlider::setBands(QList<Band> bands, qsizetype blockCount)
{
    m_bands = std::move(bands);
    m_blockCount = blockCount;
    m_placed.reset();
    update();
}

void SeekSlider::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove;
    painter.drawComplexControl(QStyle::CC_Slider, option);
    if (!m_placed)
        m_placed = placeBands(option);
    for (const auto &[rect, colour] : std::as_const(*m_placed))
        painter.fillRect(rect, colour);
    option.subControls = QStyle::SC_SliderHandle;
    painter.drawComplexControl(QStyle::CC_Slider, option);
}

void SeekSlider::resizeEvent(QResizeEvent *event)
{
    m_placed.reset();
    QSlider::resizeEvent(event);
}

void SeekSlider::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange)
        m_placed.reset();
    QSlider::changeEvent(event);
}

void SeekSlider::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || maximum() <= minimum() ||
        style()->hitTestComplexControl(QStyle::CC_Slider, &option, at, this) == QStyle::SC_SliderHandle) {
        QSlider::mousePressEvent(event);
        return;
    }
    {
        // Moved as the press's own start, not as a step of its own.
        const QSignalBlocker quiet(this);
        setSliderPosition(valueAt(option, at));
    }
    initStyleOption(&option);
    const QPointF handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    QMouseEvent onHandle(event->type(), handle, mapToGlobal(handle), event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
    QSlider::mousePressEvent(&onHandle);
    event->setAccepted(onHandle.isAccepted());
}

// Where the handle's centre stands at each band's ends: the same scale a press on the track uses.
SeekSlider::Placed SeekSlider::placeBands(const QStyleOptionSlider &option) const
{
    Placed placed;
    if (m_blockCount <= 0)
        return placed;
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const double span = groove.width() - handle.width();
    const double left = groove.x() + handle.width() / 2.0;
    const int top = groove.center().y() - bandHeight / 2;
    const auto xOf = [&](qsizetype block) {
        return qRound(left + span * double(block) / double(m_blockCount));
    };
    placed.reserve(m_bands.size());
    for (const Band &band : m_bands) {
        int from = xOf(band.firstBlock);
        const int to = xOf(band.endBlock);
        // A pixel of groove between two talks wide enough to spare it, so one speaker's turns part.
        if (to - from >= 3)
            ++from;
        placed.append({QRect(from, top, qMax(1, to - from), bandHeight), band.colour});
    }
    return placed;
}

// The value whose handle is centred on the point.
int SeekSlider::valueAt(const QStyleOptionSlider &option, const QPoint &at) const
{
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), at.x() - groove.x() - handle.width() / 2,
                                           span, option.upsideDown);
}
