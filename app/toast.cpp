#include "toast.h"

#include "appwindow.h"
#include "ui/fonts.h"
#include "ui/mybutton.h"
#include "ui/progressindicator.h"
#include "ui/roundedpanel.h"
#include "windowframe.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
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
    ToastLayer(QWidget *host, const QString &message, int windowOffset, const Toast::Action *action)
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
        if (action) {
            MyButtonOptions look;
            look.fontSize = 12;
            look.padding = QMargins(12, 6, 12, 6);
            // Removing the toast deletes this button later, never inside its own press.
            m_action = new MyButton(
                action->text,
                [run = action->run] {
                    Toast::hide();
                    if (run)
                        run();
                },
                look);
            m_action->setObjectName(QStringLiteral("toastAction"));
            column->addSpacing(10);
            column->addWidget(m_action, 0, Qt::AlignHCenter);
        }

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

    void mousePressEvent(QMouseEvent *event) override { passOn(event); }
    void mouseMoveEvent(QMouseEvent *event) override { passOn(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { passOn(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { passOn(event); }

private:
    // The window's frame decides which presses are its handles'; the rest stop here.
    void passOn(QMouseEvent *event)
    {
        event->accept();
        if (WindowFrame *frame = WindowFrame::of(parentWidget()))
            frame->passThrough(this, event);
    }

    void relayout()
    {
        const int area = qMax(0, width() - m_windowOffset);
        const int maxBox = qMax(boxMinWidth, area - 2 * boxMargin);
        const Lines lines = breakLines(m_message, m_label->font(), maxBox - 2 * boxPaddingX);
        m_label->setText(lines.text);
        const int content = std::max(lines.width, m_action ? m_action->sizeHint().width() : 0);
        const int boxWidth = qBound(boxMinWidth, content + 2 * boxPaddingX, maxBox);
        const int boxHeight = m_box->layout()->totalHeightForWidth(boxWidth) > 0
                                  ? m_box->layout()->totalHeightForWidth(boxWidth)
                                  : m_box->sizeHint().height();
        m_box->setGeometry(m_windowOffset + (area - boxWidth) / 2, (height() - boxHeight) / 2, boxWidth,
                           boxHeight);
    }

    QString m_message;
    int m_windowOffset;
    RoundedPanel *m_box;
    QLabel *m_label;
    MyButton *m_action = nullptr;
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

namespace {

void showLayer(const QString &message, const Action *action, int duration, int windowOffset)
{
    hide();
    QWidget *host = AppWindow::host();
    if (!host)
        return;

    auto *layer = new ToastLayer(host, message, windowOffset, action);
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

} // namespace

void show(const QString &message, int duration, int windowOffset)
{
    showLayer(message, nullptr, duration, windowOffset);
}

void show(const QString &message, const Action &action, int duration, int windowOffset)
{
    showLayer(message, &action, duration, windowOffset);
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
