#pragma once

#include <QLoggingCategory>
#include <QString>

// The console's log categories; QT_LOGGING_RULES switches them like any other ("kestrel.net.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcNet) // "kestrel.net": one line per service request, client-made errors
Q_DECLARE_LOGGING_CATEGORY(lcUi)  // "kestrel.ui": window and navigation
Q_DECLARE_LOGGING_CATEGORY(lcApp) // "kestrel.app": start, instances, settings

// A log that support can read: every message of the process, also on standard error, appended to
// a file in the user's state folder that rotates before it grows large. What is logged never
// holds a token, a password or its digest, or a text typed by the operator.
namespace Logging {

// $XDG_STATE_HOME/kestrel, else ~/.local/state/kestrel.
QString defaultFolder();

// Starts writing <folder>/kestrel.log; when it passes maxBytes it becomes kestrel.log.1 (and so
// on, keeping `keep` old files). False when the folder cannot be written: the log then goes to
// standard error only.
bool install(const QString &folder, qint64 maxBytes = 2 * 1024 * 1024, int keep = 3);

// The file being written, empty when none.
QString currentFile();

} // namespace Logging
