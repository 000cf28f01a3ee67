#pragma once

#include "mybutton.h"

#include <functional>

// A small brown chip naming a choice; a click removes the choice. The caller gives the whole text,
// as each page words its chips in its own way.
inline MyButton *removableChip(const QString &text, std::function<void()> remove, QWidget *parent)
{
    MyButtonOptions look;
    look.background = QColor(0xFF795548);
    look.fontSize = 12;
    look.padding = QMargins(8, 3, 8, 3);
    look.radius = 10;
    return new MyButton(text, std::move(remove), look, parent);
}
