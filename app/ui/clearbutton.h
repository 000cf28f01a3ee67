#pragma once

#include <QAbstractButton>

// The grey cross at the end of a text field; it never takes the focus from the field.
class ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(QWidget *parent = nullptr);

protected:
    bool hitButton(const QPoint &pos) const override { return circle().contains(pos); }
    void paintEvent(QPaintEvent *event) override;

private:
    static QRectF circle() { return QRectF(4, 4, 20, 20); }
};
