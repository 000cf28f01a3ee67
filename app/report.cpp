#include "report.h"

#include "messages.h"
#include "toast.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace Report {

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;

// Each column as wide as its widest text, up to a share of the page: short columns (ids, yes/no)
// keep their width and the long ones (names) divide what is left.
QList<qreal> columnWidths(const CsvExport::Table &table, const QFontMetricsF &body, const QFontMetricsF &bold,
                          qreal width, qreal pad)
{
    const qsizetype count = table.header.size();
    QList<qreal> natural(count, 0);
    for (qsizetype i = 0; i < count; ++i)
        natural[i] = bold.horizontalAdvance(table.header.at(i));
    // The longest texts are enough to measure; every row of a long list would cost seconds.
    QList<qsizetype> longest(count, -1);
    for (const QStringList &row : table.rows) {
        for (qsizetype i = 0; i < count && i < row.size(); ++i) {
            if (row.at(i).size() > longest.at(i)) {
                longest[i] = row.at(i).size();
                natural[i] = qMax(natural.at(i), body.horizontalAdvance(row.at(i)));
            }
        }
    }
    for (qreal &w : natural)
        w += 2 * pad + 1;
    QList<qreal> widths = natural;
    qreal fixed = 0;
    const qreal share = width / qMax<qsizetype>(1, count);
    for (qreal w : natural) {
        if (w <= share)
            fixed += w;
    }
    qreal wideSum = 0;
    for (qreal w : natural) {
        if (w > share)
            wideSum += w;
    }
    const qreal left = width - fixed;
    for (qsizetype i = 0; i < count; ++i) {
        if (natural.at(i) > share)
            widths[i] = wideSum > left ? left * natural.at(i) / wideSum : natural.at(i);
    }
    // Room to spare goes to the last column, so the table spans the page.
    qreal sum = 0;
    for (qreal w : widths)
        sum += w;
    if (count > 0 && sum < width)
        widths[count - 1] += width - sum;
    return widths;
}

} // namespace

bool paint(QPagedPaintDevice *device, const Sheet &sheet, const Progress &progress)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRectF page =
        QRectF(QPointF(0, 0), device->pageLayout().paintRectPixels(device->logicalDpiY()).size());
    QFont body = painter.font();
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(14);
    heading.setBold(true);
    const qreal pad = device->logicalDpiY() / 40.0;
    painter.setFont(bold);
    const QFontMetricsF boldMetrics = painter.fontMetrics();
    painter.setFont(body);
    const QList<qreal> widths =
        columnWidths(sheet.table, painter.fontMetrics(), boldMetrics, page.width(), pad);

    qreal y = 0;
    auto rowHeight = [&](const QStringList &cells) {
        qreal height = 0;
        for (qsizetype i = 0; i < cells.size() && i < widths.size(); ++i) {
            const QRectF room(0, 0, widths.at(i) - 2 * pad, page.height());
            height = qMax(height, painter.boundingRect(room, TextFlags, cells.at(i)).height());
        }
        return height + 2 * pad;
    };
    auto drawRow = [&](const QStringList &cells, qreal height, bool shaded) {
        if (shaded)
            painter.fillRect(QRectF(0, y, page.width(), height), QColor(0xF0, 0xF0, 0xF0));
        qreal x = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            painter.drawText(QRectF(x + pad, y + pad, widths.at(i) - 2 * pad, height - 2 * pad), TextFlags,
                             cells.value(i));
            x += widths.at(i);
        }
        painter.setPen(QColor(0xC0, 0xC0, 0xC0));
        painter.drawLine(QPointF(0, y + height), QPointF(page.width(), y + height));
        painter.setPen(Qt::black);
        y += height;
    };
    auto header = [&] {
        painter.setFont(bold);
        drawRow(sheet.table.header, rowHeight(sheet.table.header), true);
        painter.setFont(body);
    };

    painter.setFont(heading);
    const QRectF titleRect = painter.boundingRect(page, TextFlags, sheet.title);
    painter.drawText(page, TextFlags, sheet.title);
    y = titleRect.height() + pad;
    painter.setFont(body);
    const QRectF atRect = painter.boundingRect(page.adjusted(0, y, 0, 0), TextFlags, sheet.exportedAt);
    painter.drawText(page.adjusted(0, y, 0, 0), TextFlags, sheet.exportedAt);
    y += atRect.height() + 2 * pad;
    header();

    const qsizetype total = sheet.table.rows.size();
    for (qsizetype r = 0; r < total; ++r) {
        const QStringList &row = sheet.table.rows.at(r);
        const qreal height = qMin(rowHeight(row), page.height() / 2);
        if (y + height > page.height()) {
            if (!device->newPage())
                return false;
            y = 0;
            header();
        }
        drawRow(row, height, false);
        if (progress && (r % 100 == 99 || r == total - 1))
            progress(r + 1, total);
    }
    return painter.end();
}

std::optional<QString> savePdf(const QString &path, const Sheet &sheet, const Progress &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    bool drawn = false;
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(sheet.title);
        pdf.setCreator(QStringLiteral("Kestrel Console"));
        pdf.setResolution(300);
        drawn = paint(&pdf, sheet, progress);
    }
    // A write cut short by a full disk can go unreported until the file's size is looked at.
    const bool whole = file.flush() && file.size() == file.pos();
    if (!drawn || !whole || file.error() != QFileDevice::NoError) {
        const QString reason = file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("the report could not be drawn");
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void print(QWidget *page, QObject *receiver, const Sheet &sheet)
{
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        Toast::show(Messages::tr(QStringLiteral("export_no_printer")));
        return;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(sheet.title);
    auto *dialog = new QPrintDialog(printer.get(), page);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, receiver, [printer, sheet] {
        if (!paint(printer.get(), sheet))
            Toast::show(Messages::tr(QStringLiteral("export_no_printer")));
    });
    dialog->open();
}

} // namespace Report
