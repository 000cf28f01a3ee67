#include "toast.h"

#include "appwindow.h"
#include "ui/fonts.h"
#include "ui/progressindicator.h"
#include "ui/roundedpanel.h"
#include "ui/titlebar.h"
#include "ui/windowbuttons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int boxMargin = 24;
constexpr int boxPaddingX = 16;
constexpr int boxPaddingY = 12;
constexpr int boxMinWidth = 120;
constexpr int maxLines = 10;
const QColor boxColor{0xFF757575};
constexpr int shadowRings = 4;

struct Lines
{
    QString text;
    int width = 0;
};

// Breaks the message into at most ten lines of the width; a longer text ends its tenth line in an
// ellipsis.
Lines breakLines(const QString &message, const QFont &font, int width)
{
    QString text = message;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    qreal widest = 0;
    const QFontMetricsF metrics(font);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            part = metrics.elidedText(text.mid(line.textStart()).replace(QChar::LineSeparator, u' '),
                                      Qt::ElideRight, width);
            lines.append(part);
            widest = qMax(widest, metrics.horizontalAdvance(part));
            break;
        }
        part.remove(QChar::LineSeparator);
        lines.append(part.trimmed());
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {lines.join(u'\n'), qCeil(widest)};
}

// The toast's surface: it covers the whole window and takes the pointer, so nothing beneath reacts,
// except the window's own handles (a bar's free space and the window buttons): the window can be
// moved, maximised, minimised and closed while a page loads.
class ToastLayer : public QWidget
{
public:
    ToastLayer(QWidget *host, const QString &message, int windowOffset)
        : QWidget(host), m_message(message), m_windowOffset(windowOffset)
    {
        setObjectName(QStringLiteral("toast"));
        setAttribute(Qt::WA_NoMousePropagation);
        m_box = new RoundedPanel(boxColor, CornerRadii::all(8), this);
        auto *column = new QVBoxLayout(m_box);
        column->setContentsMargins(boxPaddingX, boxPaddingY, boxPaddingX, boxPaddingY);
        column->setSpacing(0);
        column->addWidget(new ProgressIndicator(Qt::white, 8), 0, Qt::AlignHCenter);
        column->addSpacing(12);
        m_label = new QLabel;
        m_label->setObjectName(QStringLiteral("toastMessage"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setFont(Fonts::pixelFont(m_label->font(), 12));
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 179));
        m_label->setPalette(palette);
        column->addWidget(m_label);

        host->installEventFilter(this);
        setGeometry(host->rect());
        relayout();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            // A dialog opened while the toast is up must not cover it.
            else if (event->type() == QEvent::ChildAdded)
                QTimer::singleShot(0, this, [this] { raise(); });
        }
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

    // The box's grey is the grey a dialog's barrier makes of a white page, so over a dialog it
    // would melt into the barrier: a soft dark rim keeps its edge visible on any background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = m_box->geometry();
        for (int ring = shadowRings; ring >= 1; --ring) {
            const qreal spread = ring * 1.5;
            painter.fillPath(roundedPath(box.adjusted(-spread, -spread + 1, spread, spread + 1),
                                         CornerRadii::all(8 + spread)),
                             QColor(0, 0, 0, 22 + (shadowRings - ring) * 10));
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        m_handle = windowHandleAt(event->position().toPoint());
        forward(event);
        // Qt makes no double click of two presses that the toast handed on, so the bar's double
        // click (maximise, restore) is recognised here.
        const bool secondPress = m_handle && m_handle == m_lastPressed && event->button() == Qt::LeftButton &&
                                 event->timestamp() - m_lastPressTime <
                                     ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                                 (event->globalPosition() - m_lastPressAt).manhattanLength() <=
                                     QGuiApplication::styleHints()->startDragDistance();
        if (secondPress) {
            QMouseEvent twice(QEvent::MouseButtonDblClick, m_handle->mapFromGlobal(event->globalPosition()),
                              event->scenePosition(), event->globalPosition(), event->button(),
                              event->buttons(), event->modifiers(), event->pointingDevice());
            QCoreApplication::sendEvent(m_handle, &twice);
            m_lastPressed = nullptr;
        } else {
            m_lastPressed = m_handle;
            m_lastPressTime = event->timestamp();
            m_lastPressAt = event->globalPosition();
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->buttons() != Qt::NoButton)
            forward(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        forward(event);
        m_handle = nullptr;
    }
    // The second press of a double click has been handled as a press.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    // What would take a press at pos without the toast, if it handles the window: a window button,
    // or a bar reached through nothing but labels and plain containers. Else nothing.
    QWidget *windowHandleAt(const QPoint &pos)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QWidget *under = parentWidget()->childAt(pos);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        for (QWidget *w = under; w && w != parentWidget(); w = w->parentWidget()) {
            if (qobject_cast<WindowButtons *>(w))
                return under;
        }
        for (QWidget *w = under; w && w != parentWidget(); w = w->parentWidget()) {
            if (qobject_cast<TitleBar *>(w))
                return w;
            const bool passive = qobject_cast<QLabel *>(w) || w->metaObject() == &QWidget::staticMetaObject;
            if (!passive)
                return nullptr;
        }
        return nullptr;
    }

    void forward(QMouseEvent *event)
    {
        if (!m_handle)
            return;
        QMouseEvent copy(event->type(), m_handle->mapFromGlobal(event->globalPosition()),
                         event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
        QCoreApplication::sendEvent(m_handle, &copy);
    }

    void relayout()
    {
        const int area = qMax(0, width() - m_windowOffset);
        const int maxBox = qMax(boxMinWidth, area - 2 * boxMargin);
        const Lines lines = breakLines(m_message, m_label->font(), maxBox - 2 * boxPaddingX);
        m_label->setText(lines.text);
        const int boxWidth = qBound(boxMinWidth, lines.width + 2 * boxPaddingX, maxBox);
        const int boxHeight = m_box->layout()->totalHeightForWidth(boxWidth) > 0
                                  ? m_box->layout()->totalHeightForWidth(boxWidth)
                                  : m_box->sizeHint().height();
        m_box->setGeometry(m_windowOffset + (area - boxWidth) / 2, (height() - boxHeight) / 2, boxWidth,
                           boxHeight);
    }

    QString m_message;
    int m_windowOffset;
    QPointer<QWidget> m_handle; // where the pointer's presses go while a button is held
    QPointer<QWidget> m_lastPressed;
    ulong m_lastPressTime = 0;
    QPointF m_lastPressAt;
    RoundedPanel *m_box;
    QLabel *m_label;
};

// The two slots: the toast on screen and its timer. Both are empty while no toast is shown.
struct ToastSlots
{
    QPointer<QWidget> entry;
    QPointer<QTimer> timer;
};

ToastSlots &toastSlots()
{
    static ToastSlots state;
    return state;
}

} // namespace

namespace Toast {

void show(const QString &message, int duration, int windowOffset)
{
    hide();
    QWidget *host = AppWindow::host();
    if (!host)
        return;

    auto *layer = new ToastLayer(host, message, windowOffset);
    layer->show();
    layer->raise();
    // The timer belongs to its own toast, so even a stray tick could only ever remove that toast.
    auto *timer = new QTimer(layer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, layer, [] { hide(); });
    timer->start(duration * 1000);
    toastSlots().entry = layer;
    toastSlots().timer = timer;
}

void hide()
{
    ToastSlots &state = toastSlots();
    if (state.timer)
        state.timer->stop();
    if (state.entry) {
        state.entry->hide();
        state.entry->deleteLater();
    }
    state.entry = nullptr;
    state.timer = nullptr;
}

} // namespace Toast
