#pragma once

#include "pressable.h"

#include <QMargins>

struct MyCircleButtonOptions
{
    QMargins margin;
    bool disabled = false;
    // Width and height of the circle.
    int size = 24;
};

// A small round button around an icon: transparent, light grey while pressed and while disabled.
class MyCircleButton : public Pressable
{
    Q_OBJECT

public:
    // Takes ownership of the content, which is centred in the circle.
    MyCircleButton(QWidget *content, std::function<void()> action, const MyCircleButtonOptions &options = {},
                   QWidget *parent = nullptr);

    bool isDisabled() const { return !tapEnabled(); }
    void setDisabled(bool disabled) { setTapEnabled(!disabled); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MyCircleButtonOptions m_options;
};
