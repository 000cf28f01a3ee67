#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

class QObject;

// The date and time dialog: a month calendar over a 24-hour minute field, bounded to
// [earliest, latest]. It is window-modal over AppWindow::host() without a nested event loop; done
// gets the picked minute (seconds 0) on OK, or nothing on Cancel, a click outside or Escape, once
// and only while the receiver lives; the dialog closes when the receiver goes. Without a host window
// the result is nothing.
namespace DateTimePicker {

void show(QObject *receiver, const QDateTime &initial, const QDateTime &earliest, const QDateTime &latest,
          std::function<void(std::optional<QDateTime>)> done);

} // namespace DateTimePicker
