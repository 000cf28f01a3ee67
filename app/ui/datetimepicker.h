#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

class QObject;
class QWidget;

// The date and time dialog: a month calendar over a 24-hour minute field, bounded to
// [earliest, latest]. It is window-modal over AppWindow::host() without a nested event loop; done
// gets the picked minute (seconds 0) on OK, or nothing on Cancel, a click outside or Escape, once
// and only while the receiver lives; the dialog closes when the receiver goes. Without a host window
// the result is nothing. Keys choose as clicks do: the day the calendar has reached with the arrow
// keys is the day OK takes, and Return takes the pick as OK does.
namespace DateTimePicker {

void show(QObject *receiver, const QDateTime &initial, const QDateTime &earliest, const QDateTime &latest,
          std::function<void(std::optional<QDateTime>)> done);

// Return or Enter pressed in a picker, and taken by no control inside it, confirms as its OK does.
// Shared by every date and time picker.
void confirmOnReturn(QWidget *picker, std::function<void()> confirm);

} // namespace DateTimePicker
