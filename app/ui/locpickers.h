#pragma once

#include <QDate>
#include <QTime>

#include <functional>

class QObject;

// The date and time pickers of the track page: wheels in a sheet rising from the bottom of the
// window, confirmed with OK or Return; a click outside or Escape closes them without a choice.
// Nothing waits in a nested event loop; done runs only on a confirmation and only while the
// receiver lives, and the sheet goes with the receiver.
namespace LocPickers {

// One wheel of the days from first to last; starts on initial (clamped into that range).
void pickDate(QObject *receiver, QDate initial, QDate first, QDate last, std::function<void(QDate)> done);
// Hours 00-23 and minutes 00-59 on two wheels.
void pickTime(QObject *receiver, QTime initial, std::function<void(QTime)> done);

} // namespace LocPickers
