#pragma once

#include <QColor>

// Colours shared by the pages.
inline const QColor BACKGROUD_COLOR{0xFFEEEEEE};
inline const QColor PAGE_BODY_COLOR{0xFFF2F4F8};
inline const QColor TITLE_BAR_COLOR{0, 0, 0, 138};
