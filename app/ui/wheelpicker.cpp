#include "wheelpicker.h"

#include "appwindow.h"
#include "fonts.h"
#include "modaloverlay.h"
#include "palette.h"
#include "roundedpanel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int turnMs = 180;
// A press that moves less than this is a click on an item, not a drag.
constexpr qreal dragThreshold = 4;
constexpr int pageStep = 5;

// Assistive technology sees a spin box: the wheel's name, and the selected item as its value.
class WheelInterface : public QAccessibleWidget
{
public:
    explicit WheelInterface(WheelPicker *wheel) : QAccessibleWidget(wheel, QAccessible::SpinBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<WheelPicker *>(widget())->currentText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *wheelInterface(const QString &, QObject *object)
{
    // Qt offers objects of other classes to this factory too; null leaves them to the other
    // factories.
    auto *wheel = qobject_cast<WheelPicker *>(object);
    return wheel ? new WheelInterface(wheel) : nullptr;
}

} // namespace

WheelPicker::WheelPicker(const QStringList &items, int itemHeight, int fontSize, QWidget *parent)
    : QWidget(parent), m_items(items), m_itemHeight(itemHeight), m_fontSize(fontSize)
{
    // A static initialiser runs once per process, so further wheels do not install the factory
    // again.
    static const bool interfaceInstalled = [] {
        QAccessible::installFactory(wheelInterface);
        return true;
    }();
    Q_UNUSED(interfaceInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(itemHeight * 3);
    m_turn.setDuration(turnMs);
    m_turn.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toReal()); });
}

void WheelPicker::setCurrentIndex(int index)
{
    m_turn.stop();
    select(index);
    setOffset(m_selected * m_itemHeight);
}

qreal WheelPicker::maxOffset() const
{
    return qMax(0, int(m_items.size()) - 1) * m_itemHeight;
}

int WheelPicker::indexAt(qreal offset) const
{
    // With 46-high items, an offset of 68 gives 1.48 and so item 1, while 70 gives 1.52 and so
    // item 2.
    return qBound(0, qRound(offset / m_itemHeight), qMax(0, int(m_items.size()) - 1));
}

void WheelPicker::setOffset(qreal offset)
{
    m_offset = qBound(0.0, offset, maxOffset());
    if (m_dragging)
        select(indexAt(m_offset));
    update();
}

void WheelPicker::select(int index)
{
    index = qBound(0, index, qMax(0, int(m_items.size()) - 1));
    if (index == m_selected || m_items.isEmpty())
        return;
    m_selected = index;
    QAccessibleValueChangeEvent changed(this, currentText());
    QAccessible::updateAccessibility(&changed);
    Q_EMIT selectedItemChanged(index);
}

// The choice is made now; the drum only catches up with it.
void WheelPicker::turnTo(int index)
{
    if (m_items.isEmpty())
        return;
    select(index);
    m_turn.stop();
    m_turn.setStartValue(m_offset);
    m_turn.setEndValue(qreal(m_selected * m_itemHeight));
    m_turn.start();
}

void WheelPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centre = height() / 2.0;
    painter.setPen(QPen(Palette::lightGrey, 1));
    painter.drawLine(QPointF(0, centre - m_itemHeight / 2.0), QPointF(width(), centre - m_itemHeight / 2.0));
    painter.drawLine(QPointF(0, centre + m_itemHeight / 2.0), QPointF(width(), centre + m_itemHeight / 2.0));

    const QFont font = Fonts::pixelFont(this->font(), m_fontSize);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // One extra row on either side covers items cut by the edges. With height 276, 46-high items
    // and offset 460, the centre is 138 and the rows run from 322 / 46 - 1 = 6 to 598 / 46 + 1 =
    // 14, if the list is that long.
    const int first = qMax(0, int((m_offset - centre) / m_itemHeight) - 1);
    const int last = qMin(int(m_items.size()) - 1, int((m_offset + centre) / m_itemHeight) + 1);
    for (int i = first; i <= last; ++i) {
        const qreal y = centre + i * m_itemHeight - m_offset;
        // Items fade towards the edges, as on a turning drum.
        const qreal distance = qMin(1.0, qAbs(y - centre) / centre);
        QColor colour = Qt::black;
        // Opacity falls from 1 at the centre to 0.25 at the edge and beyond.
        colour.setAlphaF(1.0 - 0.75 * distance);
        painter.setPen(colour);
        const QRectF band(12, y - m_itemHeight / 2.0, width() - 24, m_itemHeight);
        painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_items.at(i), Qt::ElideRight, int(band.width())));
    }
}

void WheelPicker::wheelEvent(QWheelEvent *event)
{
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRest %= QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        turnTo(m_selected - notches);
    event->accept();
}

void WheelPicker::mousePressEvent(QMouseEvent *event)
{
    // A press catches a turning wheel where it is, and a drag is measured from that offset.
    m_turn.stop();
    m_dragging = false;
    m_pressY = event->position().y();
    m_pressOffset = m_offset;
}

void WheelPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const qreal moved = event->position().y() - m_pressY;
    // Once set, the flag stays until the release, so moving back near the press point does not
    // turn the drag into a click.
    if (qAbs(moved) >= dragThreshold)
        m_dragging = true;
    if (m_dragging)
        setOffset(m_pressOffset - moved);
}

void WheelPicker::mouseReleaseEvent(QMouseEvent *event)
{
    // A drag settles on the nearest item. A click adds its distance from the centre: with height
    // 276, offset 92 and 46-high items, a release at y 184 gives 92 + 46 = 138, item 3.
    if (m_dragging)
        turnTo(indexAt(m_offset));
    else
        turnTo(indexAt(m_offset + event->position().y() - height() / 2.0));
    m_dragging = false;
}

void WheelPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        turnTo(m_selected - 1);
        break;
    case Qt::Key_Down:
        turnTo(m_selected + 1);
        break;
    case Qt::Key_PageUp:
        turnTo(m_selected - pageStep);
        break;
    case Qt::Key_PageDown:
        turnTo(m_selected + pageStep);
        break;
    case Qt::Key_Home:
        turnTo(0);
        break;
    case Qt::Key_End:
        turnTo(int(m_items.size()) - 1);
        break;
    default:
        // Escape and the rest go on to the sheet.
        QWidget::keyPressEvent(event);
    }
}

void WheelPicker::showSheet(QObject *receiver, const QString &name, const QStringList &items, int start,
                            int sheetHeight, std::function<void(int)> onSelected,
                            std::function<void()> onClosed)
{
    QWidget *host = AppWindow::host();
    if (!host)
        return;
    auto *sheet = new RoundedPanel(Qt::white, CornerRadii::top(12));
    auto *column = new QVBoxLayout(sheet);
    constexpr int inset = 12;
    column->setContentsMargins(0, inset, 0, inset);
    auto *wheel = new WheelPicker(items, 46, 18);
    wheel->setObjectName(QStringLiteral("wheel"));
    wheel->setAccessibleName(name);
    // The overlay sizes the sheet by its layout, so the wheel carries the height.
    wheel->setFixedHeight(sheetHeight - 2 * inset);
    wheel->setCurrentIndex(start);
    column->addWidget(wheel);

    auto *overlay = new ModalOverlay(host, sheet, ModalOverlay::Placement::Bottom, true);
    overlay->setObjectName(QStringLiteral("wheelSheet"));
    if (onSelected)
        connect(wheel, &WheelPicker::selectedItemChanged, receiver, std::move(onSelected));
    if (onClosed)
        connect(overlay, &ModalOverlay::dismissed, receiver, std::move(onClosed));
    // The sheet serves its page only: an answer or a new sign-in may close the page under it.
    QPointer<ModalOverlay> open(overlay);
    connect(receiver, &QObject::destroyed, overlay, [open] {
        if (open)
            open->finish();
    });
    overlay->open();
}
