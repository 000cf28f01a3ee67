#pragma once

#include <QWidget>

class QPainter;

// A 1-high strip holding a 0.5 thick line in black at 12 %, between the two indents.
class MyDivider : public QWidget
{
public:
    explicit MyDivider(int indent = 0, int endIndent = 0, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }
    static void paintLine(QPainter &painter, const QRectF &strip, qreal indent, qreal endIndent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_indent;
    int m_endIndent;
};
