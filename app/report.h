#pragma once

#include "csvexport.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;
class QPagedPaintDevice;
class QWidget;

// A table printed as a report: the console's title, the time of export, then the rows under a
// header that repeats on every page. The same drawing goes to a PDF file and to a printer.
namespace Report {

struct Sheet
{
    QString title;      // what the page calls the list
    QString exportedAt; // the time of export, as the operator reads it
    CsvExport::Table table;
};

// Rows drawn so far out of all; called from the thread that draws.
using Progress = std::function<void(qsizetype done, qsizetype total)>;

// Draws the sheet over the device's pages; false when the device cannot be painted on.
bool paint(QPagedPaintDevice *device, const Sheet &sheet, const Progress &progress = {});

// A PDF file written whole at path or not at all; on failure, the reason for the operator. Safe off
// the UI thread.
std::optional<QString> savePdf(const QString &path, const Sheet &sheet, const Progress &progress = {});

// The system's print dialog over the page, not blocking; printing starts once the operator accepts.
// Without any printer the dialog is not opened and "No printer" is told instead.
void print(QWidget *page, QObject *receiver, const Sheet &sheet);

} // namespace Report
