#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

// Saving a file where the operator chooses: the system's save dialog over the page, starting in the
// user's folder with a name offered, then the writing off the UI thread. Every answer goes to a
// callback bound to a receiver (the page's state), so one that comes after the page has gone is
// dropped.
namespace SaveAs {

struct FileType
{
    QString filter; // "AMR audio (*.amr)"
    QString suffix; // "amr": given to a name typed without one
};

struct Offer
{
    QString dialogName;    // the dialog's object name
    QList<FileType> types; // the first is chosen at first
    QString fileName;
};

struct Choice
{
    QString path;
    qsizetype type = 0; // of the offer's types
};

// The dialog over the page, or the open one of that name brought to the front. chosen runs once the
// operator has picked a path, never on cancel.
void ask(QWidget *page, QObject *receiver, const Offer &offer, std::function<void(const Choice &)> chosen);

using Done = std::function<void(const std::optional<QString> &error)>;

// Runs work on the background pool; done hears nothing on success, else why it failed.
void write(QObject *receiver, std::function<std::optional<QString>()> work, Done done);
// The bytes as the file at path, whole or not at all.
void writeBytes(QObject *receiver, const QString &path, const QByteArray &bytes, Done done);

} // namespace SaveAs
