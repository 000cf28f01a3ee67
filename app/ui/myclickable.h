#pragma once

#include "pressable.h"
#include "roundedpanel.h"

#include <QMargins>

struct MyClickableOptions
{
    QColor background = Qt::transparent;
    QColor pressedBackground = Qt::transparent;
    CornerRadii radii;
    QMargins padding;
};

// Makes any content tappable; the fill switches to the pressed colour while pressed.
class MyClickable : public Pressable
{
    Q_OBJECT

public:
    // Takes ownership of the content, which fills the area inside the padding.
    MyClickable(QWidget *content, std::function<void()> action, const MyClickableOptions &options = {},
                QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MyClickableOptions m_options;
};
