#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QWidget;

// A label for any text the console shows: plain text only, so markup in a service text stays text.
QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent = nullptr);

// A list row's 1-based number, white on a small brown disc.
QLabel *numberDisc(int number, QWidget *parent = nullptr);

// A one-line label that cuts its text with an ellipsis when narrower than the text, instead of
// widening its row; text() stays the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// plainLabel's look on an ElidedLabel.
ElidedLabel *elidedLabel(const QString &text, int size, const QColor &color, QWidget *parent = nullptr);
