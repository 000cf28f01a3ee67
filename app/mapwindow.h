#pragma once

#include "records.h"

#include <QList>
#include <QWidget>

class FixAgeList;
class LiveFixes;
class QLabel;
class QTimer;
class WebViewMap;
class WindowFrame;

// The live map of a selection in a window of its own, beside the main one: its own title bar,
// resize edges, maximise and full screen, and the GPS Location page's refresh, which goes on
// wherever the main window goes. It ends its timers and its web view when it closes; all close at
// sign-out and with the main window.
class MapWindow : public QWidget
{
    Q_OBJECT
public:
    // Opens a window on the selection; two windows of the same devices are independent.
    static MapWindow *open(const QList<SIMPLE_DEVICE> &devices);
    static QList<MapWindow *> openWindows();
    static void closeAll();
    // Every map window closes when this one (the main window) closes or goes.
    static void closeWith(QWidget *mainWindow);
    // The windows of the account signed in, with their selections and places, as they were at
    // its last sign-out or when the console last closed; opened again after its next sign-in.
    static QString settingKey();
    static void saveAll();
    static void reopenSaved();

    const QList<SIMPLE_DEVICE> &devices() const { return m_devices; }
    // The names of the selection, as the title bar shows them.
    QString caption() const;
    LiveFixes *live() const { return m_live; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    explicit MapWindow(const QList<SIMPLE_DEVICE> &devices);
    void placeMap(bool available);
    void start();
    void showRefused(const SIMPLE_DEVICE &device, const QString &msg);

    QList<SIMPLE_DEVICE> m_devices;
    WindowFrame *m_frame;
    WebViewMap *m_map;
    FixAgeList *m_fixes;
    LiveFixes *m_live;
    QLabel *m_why;
    QWidget *m_mapArea;
    QStringList m_refused;
    bool m_started = false;
    QTimer *m_saveSoon;
};
