#pragma once

#include <QObject>

// Every tooltip of the console is plain text, whoever set it. Qt shows a tooltip as HTML as soon as
// it starts like a tag, and an <img> in it reads the file it names whole: a device renamed
// "<img src=/dev/zero>" would take all memory once its row is hovered. Widgets' tooltips and item
// views' Qt::ToolTipRole are shown escaped here, so callers hand over names as they are.
class PlainToolTips : public QObject
{
public:
    // Watches every widget of the application from now on; owned by the application.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
