#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

// The dialog that lists every key of the console: the actions of the shortcut table, then the side
// menu's destinations in its order.
namespace ShortcutsOverview {

// Name and key text of each row, in the order shown.
QList<QPair<QString, QString>> rows(const QStringList &menuKeys);
// Opens it over the host window; Escape, a click outside or its button closes it.
void open(QWidget *host, const QStringList &menuKeys);

} // namespace ShortcutsOverview
