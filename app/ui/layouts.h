#pragma once

#include <QLayout>
#include <QWidget>

// Empties the layout and deletes the widgets it held, for lists rebuilt from fresh data.
inline void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
