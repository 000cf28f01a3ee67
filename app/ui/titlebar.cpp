#include "titlebar.h"

#include "windowbuttons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWindow>

TitleBar::TitleBar(int height, const QColor &background, QWidget *parent)
    : QWidget(parent), m_background(background)
{
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    m_content = new QHBoxLayout;
    m_content->setSpacing(0);
    row->addLayout(m_content, 1);
    m_buttons = new WindowButtons(background, this);
    row->addWidget(m_buttons, 0, Qt::AlignTop);
}

void TitleBar::toggleMaximized(QWidget *window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_background);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedAt = event->globalPosition();
    m_dragOffset.reset();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        m_pressedAt.reset();
        return QWidget::mouseMoveEvent(event);
    }
    if (m_pressedAt && (event->globalPosition() - *m_pressedAt).manhattanLength() >=
                           QGuiApplication::styleHints()->startDragDistance()) {
        const QPointF pressedAt = *m_pressedAt;
        m_pressedAt.reset();
        QWindow *handle = window()->windowHandle();
        if (!window()->isMaximized() && !(handle && handle->startSystemMove()))
            m_dragOffset = pressedAt.toPoint() - window()->frameGeometry().topLeft();
    }
    if (m_dragOffset && !window()->isMaximized())
        window()->move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedAt.reset();
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressedAt.reset();
    if (event->button() == Qt::LeftButton)
        toggleMaximized(window());
}
