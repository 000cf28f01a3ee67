#pragma once

#include <QWidget>

// The main window: no native title bar (the window frame draws its own) and a transparent background.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
