#pragma once

#include <QLabel>

// A one-line plain-text label that cuts what does not fit with an ellipsis instead of widening its
// parent: names from the service may be any length.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    ElidedLabel(const QString &text, int size, const QColor &color, QWidget *parent = nullptr);

    // One line high, whatever line breaks the text holds.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
