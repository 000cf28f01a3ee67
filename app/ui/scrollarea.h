#pragma once

class QScrollArea;
class QWidget;

// A frameless scroll area that lets the panel beneath show through; its widget follows its width.
QScrollArea *plainScrollArea(QWidget *parent = nullptr);
