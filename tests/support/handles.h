/*
 * Asks the control's own style for the rectangles, through a style option built afresh from its
 * current state. The control's type picks between slider and scroll bar sub-controls. Nothing is
 * cached, so a rectangle goes stale once the value, range or size changes.
 */
#pragma once

#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

// Where a slider or a scroll bar draws its handle and the groove it runs in, in its own
// coordinates: the places a user grabs and drags.
namespace Handles {

// The style option the control paints with.
inline QStyleOptionSlider optionOf(const QAbstractSlider *control)
{
    QStyleOptionSlider option;
    option.initFrom(control);
    option.orientation = control->orientation();
    if (control->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = control->minimum();
    option.maximum = control->maximum();
    // With tracking off, a drag moves this position ahead of value(), and the handle is drawn by
    // the position.
    option.sliderPosition = control->sliderPosition();
    option.sliderValue = control->value();
    option.singleStep = control->singleStep();
    option.pageStep = control->pageStep();
    // This flag decides which end the minimum sits at. Without inverted appearance a vertical
    // slider gets true, its minimum at the bottom, while a vertical scroll bar gets false, its
    // minimum at the top.
    if (qobject_cast<const QScrollBar *>(control))
        option.upsideDown = control->invertedAppearance();
    else
        option.upsideDown = control->orientation() == Qt::Horizontal
                                ? control->invertedAppearance() != (option.direction == Qt::RightToLeft)
                                : !control->invertedAppearance();
    if (const auto *slider = qobject_cast<const QSlider *>(control)) {
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
    }
    return option;
}

inline QRect partOf(const QAbstractSlider *control, QStyle::SubControl ofSlider, QStyle::SubControl ofBar)
{
    const QStyleOptionSlider option = optionOf(control);
    const bool bar = qobject_cast<const QScrollBar *>(control) != nullptr;
    return control->style()->subControlRect(bar ? QStyle::CC_ScrollBar : QStyle::CC_Slider, &option,
                                            bar ? ofBar : ofSlider, control);
}

inline QRect handleOf(const QAbstractSlider *control)
{
    return partOf(control, QStyle::SC_SliderHandle, QStyle::SC_ScrollBarSlider);
}

inline QRect grooveOf(const QAbstractSlider *control)
{
    return partOf(control, QStyle::SC_SliderGroove, QStyle::SC_ScrollBarGroove);
}

} // namespace Handles
