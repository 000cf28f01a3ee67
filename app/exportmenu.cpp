/*
 * Leads from the export button to a CSV file, a PDF file, a print job or text on the clipboard.
 * show() offers the three forms, whole() settles whether further pages are loaded first, and run()
 * then takes the table and passes it to the saver of the chosen form. show() and whole() hold the
 * page through a QPointer, since it can close while a question is open, and every later step works
 * on its own copy of the source, table or sheet.
 */
#include "exportmenu.h"

#include "common.h"
#include "messages.h"
#include "report.h"
#include "saveas.h"
#include "toast.h"
#include "ui/mybutton.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>

namespace ExportMenu {

namespace {

enum class Kind
{
    Csv,
    Pdf,
    Print
};

QString exportedAt()
{
    // One reading of the clock serves both parts, so the time and what zoned() adds belong to the
    // same moment even when the clocks change.
    const QDateTime now = QDateTime::currentDateTime();
    return Messages::tr(QStringLiteral("export_exported_at"))
        .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' +
             CsvExport::zoned(QString(), now).trimmed());
}

// An empty error means the file was written; a set one holds the reason, which is put after the
// failure text as it is.
void toldWhere(const QString &path, const std::optional<QString> &error)
{
    if (error)
        Toast::show(Messages::tr(QStringLiteral("export_failed")) + *error);
    else
        Toast::show(Messages::tr(QStringLiteral("export_csv_saved")).arg(QDir::toNativeSeparators(path)));
}

void saveCsv(QWidget *page, QObject *receiver, const QString &title, const CsvExport::Table &table)
{
    // The table is captured by value: the file holds the rows as they were when CSV was picked,
    // even if the list changes while the dialog is open.
    SaveAs::ask(page, receiver,
                {QStringLiteral("exportDialog"),
                 {{QStringLiteral("CSV (*.csv)"), QStringLiteral("csv")}},
                 Common::suggestedFileName(title) + QStringLiteral(".csv")},
                [receiver, table](const SaveAs::Choice &choice) {
                    const QString path = choice.path;
                    SaveAs::write(
                        receiver, [path, table] { return CsvExport::save(path, table); },
                        [path](const std::optional<QString> &error) { toldWhere(path, error); });
                });
}

void savePdf(QWidget *page, QObject *receiver, const Report::Sheet &sheet)
{
    SaveAs::ask(page, receiver,
                {QStringLiteral("exportDialog"),
                 {{QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")}},
                 Common::suggestedFileName(sheet.title) + QStringLiteral(".pdf")},
                [receiver, sheet](const SaveAs::Choice &choice) {
                    const QString path = choice.path;
                    const QPointer<QObject> alive(receiver);
                    // The line moves in steps of a hundred rows, told on the UI thread.
                    const Report::Progress progress = [alive](qsizetype done, qsizetype total) {
                        // A short report is written without a progress line: 199 rows show none,
                        // 200 do.
                        if (total < 200)
                            return;
                        // Posted to the application object, so the toast is made on its thread and
                        // not on the one that reports progress. The receiver can go between
                        // posting and running, which is why alive is tested inside the call.
                        QMetaObject::invokeMethod(
                            qApp,
                            [alive, done, total] {
                                if (alive)
                                    Toast::show(
                                        Messages::tr(QStringLiteral("export_writing")).arg(done).arg(total));
                            },
                            Qt::QueuedConnection);
                    };
                    SaveAs::write(
                        receiver, [path, sheet, progress] { return Report::savePdf(path, sheet, progress); },
                        [path](const std::optional<QString> &error) { toldWhere(path, error); });
                });
}

void run(QWidget *page, QObject *receiver, const Source &source, Kind kind)
{
    // The table is asked for here, after any loading of further pages, so it includes the rows
    // that loading brought in.
    const Report::Sheet sheet{source.title, exportedAt(), source.table()};
    switch (kind) {
    case Kind::Csv:
        saveCsv(page, receiver, source.title, sheet.table);
        break;
    case Kind::Pdf:
        savePdf(page, receiver, sheet);
        break;
    case Kind::Print:
        Report::print(page, receiver, sheet);
        break;
    }
}

// A source without a morePages function counts as fully loaded and is exported without a question.
void whole(QWidget *page, QObject *receiver, const Source &source, Kind kind)
{
    if (!source.morePages || !source.morePages()) {
        run(page, receiver, source, kind);
        return;
    }
    Common::ConfirmOptions options;
    options.okText = Messages::tr(QStringLiteral("export_load_all_ok"));
    const QPointer<QWidget> at(page);
    Common::showConfirmDialog(receiver, Messages::tr(QStringLiteral("export_load_all")), 2, options,
                              [at, receiver, source, kind](std::optional<int> result) {
                                  // Only the answer 1 goes on; a dialog closed without an answer
                                  // gives an empty result, which also differs from 1.
                                  if (result != 1 || !at)
                                      return;
                                  // The page is tested again after loading, because it can close
                                  // meanwhile. When a page fails to load the inner function does
                                  // not run, so no partial table is exported.
                                  source.loadAll([at, receiver, source, kind] {
                                      if (at)
                                          run(at, receiver, source, kind);
                                  });
                              });
}

} // namespace

MyButton *button(QWidget *page, std::function<void()> tapped)
{
    auto *button = new MyButton(Messages::tr(QStringLiteral("export")), std::move(tapped), {}, page);
    button->setObjectName(QStringLiteral("exportList"));
    return button;
}

void show(QWidget *page, QObject *receiver, const Source &source)
{
    const QPointer<QWidget> at(page);
    // Makes one callback for each kind. Each owns a copy of the source, as the caller's reference
    // may be gone when the operator answers.
    auto pick = [at, receiver, source](Kind kind) {
        return [at, receiver, source, kind] {
            if (at)
                whole(at, receiver, source, kind);
        };
    };
    // Labels and callbacks are matched by position, so both lists must keep the same order.
    Common::showConfirmDialogX(receiver, Messages::tr(QStringLiteral("export")),
                               {Messages::tr(QStringLiteral("export_csv")),
                                Messages::tr(QStringLiteral("export_pdf")),
                                Messages::tr(QStringLiteral("export_print"))},
                               {pick(Kind::Csv), pick(Kind::Pdf), pick(Kind::Print)});
}

void copy(const CsvExport::Table &table)
{
    // With no rows the clipboard keeps what it held and no toast appears.
    if (table.rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(CsvExport::toTabText(table));
    Toast::show(Messages::tr(QStringLiteral("export_copied")).arg(table.rows.size()));
}

} // namespace ExportMenu
