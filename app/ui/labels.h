#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// A label for any text the console shows: plain text only, so markup in a service text stays text.
QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent = nullptr);

// A list row's 1-based number, white on a small brown disc; the picture alone for painted rows.
QLabel *numberDisc(int number, QWidget *parent = nullptr);
QPixmap numberDiscPixmap(int number);
