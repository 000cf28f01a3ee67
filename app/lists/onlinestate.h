#pragma once

#include <QColor>
#include <QString>

// How a row or a page names a device's online state: in words as well as colour, with the time it
// went offline when the console saw it go. What the console has seen (Presence) wins over the
// record the page holds, so a device seen going offline elsewhere reads offline here at once.
namespace OnlineState {

struct Shown
{
    bool online = false;
    QString text; // "Online", "Offline" or "Offline since 10:05"
    QColor colour;
};

Shown of(qint64 uid, bool answered);
bool online(qint64 uid, bool answered);

} // namespace OnlineState
