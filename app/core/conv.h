#pragma once

#include "json.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace Conv {

// Lenient integer reading used for every number from the service: absent or null give 0, integers
// pass, texts are parsed (white space, sign and a 0x prefix allowed) and give 0 when unreadable.
// A real, a boolean, a list or an object is malformed data: *ok becomes false and 0 is returned.
qint64 intVal(const Json &value, bool *ok = nullptr);

// Same rule for a text taken out of a JSON value.
qint64 intValOfText(const QString &text);

// Ids as the service takes them in one parameter: decimal texts joined by the separator.
QString joined(const QList<qint64> &ids, QChar separator);

} // namespace Conv
