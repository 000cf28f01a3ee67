#pragma once

#include <QWidget>

// The main window: no native title bar (the pages draw their own) and a transparent background.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
