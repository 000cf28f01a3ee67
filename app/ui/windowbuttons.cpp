/*
 * Provides three painted caption buttons that act on whichever top-level window contains them. The
 * bar's colour decides once, at construction, whether their glyphs are black or white. The middle
 * button swaps glyph and accessible name with the window's state: showing the widget sets them and
 * installs an event filter on the window, which sets them again at each state change. Changes made
 * elsewhere, such as by a double click on the title bar, therefore reach the button too.
 */
#include "windowbuttons.h"

#include "pressable.h"
#include "titlebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// Maximize and Restore are two faces of one button; the glyph selects both the drawing and the
// accessible name.
enum class Glyph
{
    Minimize,
    Maximize,
    Restore,
    Close
};

QString nameKey(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Minimize:
        return QStringLiteral("win_minimize");
    case Glyph::Maximize:
        return QStringLiteral("win_maximize");
    case Glyph::Restore:
        return QStringLiteral("win_restore");
    case Glyph::Close:
        return QStringLiteral("win_close");
    }
    // None of the four glyphs gets here; without a default case, compilers can warn when a new
    // glyph is not handled.
    return QString();
}

// A caption button drawn as the window caption style does: light glyph on a dark bar (dark on a
// light one), a tinted hover, red hover for close. Named after what a press does.
class CaptionButton : public Pressable
{
public:
    CaptionButton(Glyph glyph, bool onLightBar, QWidget *parent)
        : Pressable({}, parent), m_glyph(glyph), m_onLightBar(onLightBar)
    {
        setFixedSize(46, 30);
        // Makes Qt repaint the button as the pointer enters and leaves, which the hover shade
        // needs.
        setAttribute(Qt::WA_Hover);
        setAccessibleNameKey(nameKey(glyph));
    }

    void setGlyph(Glyph glyph)
    {
        m_glyph = glyph;
        setAccessibleNameKey(nameKey(glyph));
        update();
    }
    Glyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || isDown();
        const QColor ink = m_onLightBar ? Qt::black : Qt::white;
        if (hot) {
            QColor shade = ink;
            // A press strengthens the tint from alpha 38 to 60; close uses the same red for both.
            shade.setAlpha(isDown() ? 60 : 38);
            p.fillRect(rect(), m_glyph == Glyph::Close ? QColor(0xFFE81123) : shade);
        }
        // White keeps the cross readable on the red even on a light bar, where the ink is black.
        p.setPen(QPen(hot && m_glyph == Glyph::Close ? QColor(Qt::white) : ink, 1.0));
        // In a 46 x 30 button the centre is (23, 15), so the full glyph box runs from (18, 10) to
        // (28, 20).
        const QPointF c = QRectF(rect()).center();
        const qreal s = 5.0;
        switch (m_glyph) {
        case Glyph::Minimize:
            p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
            break;
        case Glyph::Maximize:
            p.drawRect(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s));
            break;
        case Glyph::Restore:
            // The front square is 8 wide, from (18, 12) to (26, 20). The one behind it sits 2 to
            // the right and 2 higher, and only the edges that the front one leaves visible are
            // drawn.
            p.drawRect(QRectF(c.x() - s, c.y() - s + 2, 2 * s - 2, 2 * s - 2));
            p.drawPolyline(
                QPolygonF({QPointF(c.x() - s + 2, c.y() - s + 2), QPointF(c.x() - s + 2, c.y() - s),
                           QPointF(c.x() + s, c.y() - s), QPointF(c.x() + s, c.y() + s - 2),
                           QPointF(c.x() + s - 2, c.y() + s - 2)}));
            break;
        case Glyph::Close:
            p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
            p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
            break;
        }
    }

private:
    Glyph m_glyph;
    bool m_onLightBar;
};

} // namespace

WindowButtons::WindowButtons(const QColor &barBackground, QWidget *parent) : QWidget(parent)
{
    // How dark the bar looks is its darkness times its opacity (the frame's bar is 54 % black).
    const bool light = barBackground.alphaF() * (1.0 - barBackground.lightnessF()) < 0.3;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // A 54 % black bar scores 0.54 * (1 - 0) = 0.54, not below 0.3, and counts as dark; opaque
    // white scores 0 and counts as light.
    m_minimize = new CaptionButton(Glyph::Minimize, light, this);
    m_maximize = new CaptionButton(Glyph::Maximize, light, this);
    m_close = new CaptionButton(Glyph::Close, light, this);
    m_minimize->setObjectName(QStringLiteral("minimize"));
    m_maximize->setObjectName(QStringLiteral("maximize"));
    m_close->setObjectName(QStringLiteral("close"));
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);

    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        QWidget *w = window();
        if (w->isMinimized())
            w->showNormal();
        else
            w->showMinimized();
    });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] { TitleBar::toggleMaximized(window()); });
    // close() sends the window a close event, which the window may still refuse.
    connect(m_close, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

void WindowButtons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The bar may be placed in its window after construction, so the window is looked up on
    // showing. Installing the same filter again does not make it run twice.
    window()->installEventFilter(this);
    // The state may have changed before the filter was in place. The cast holds because the
    // constructor makes m_maximize a CaptionButton.
    static_cast<CaptionButton *>(m_maximize)
        ->setGlyph(window()->isMaximized() ? Glyph::Restore : Glyph::Maximize);
}

bool WindowButtons::eventFilter(QObject *watched, QEvent *event)
{
    // The maximise button shows what a press would undo.
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        static_cast<CaptionButton *>(m_maximize)
            ->setGlyph(window()->isMaximized() ? Glyph::Restore : Glyph::Maximize);
    return QWidget::eventFilter(watched, event);
}
