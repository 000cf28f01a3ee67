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
#include <QTextOption>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace Report {

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Words stay whole where they fit; a name without spaces breaks where the column ends.
QTextOption cellOption()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Each column as wide as its widest text while the page has room; otherwise the widest columns
// (names) are cut down to one common width, so short ones (IMEI, ids, yes) never wrap.
QList<qreal> columnWidths(const CsvExport::Table &table, const QFontMetricsF &body, const QFontMetricsF &bold,
                          qreal width, qreal pad)
{
    const qsizetype count = table.header.size();
    QList<qreal> natural(count, 0);
    for (qsizetype i = 0; i < count; ++i) {
        // A header wraps at its spaces rather than widening its column.
        for (const QString &word : table.header.at(i).split(u' '))
            natural[i] = qMax(natural.at(i), bold.horizontalAdvance(word));
    }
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
    QList<qreal> sorted = natural;
    std::sort(sorted.begin(), sorted.end());
    // The cap at which the capped widths fill the page exactly.
    qreal cap = std::numeric_limits<qreal>::max();
    qreal below = 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const qreal rest = qreal(sorted.size() - i);
        if (below + sorted.at(i) * rest > width) {
            cap = (width - below) / rest;
            break;
        }
        below += sorted.at(i);
    }
    QList<qreal> widths(count, 0);
    qreal sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        widths[i] = qMin(natural.at(i), cap);
        sum += widths.at(i);
    }
    // Room to spare goes to the first column, the name, so the table spans the page.
    if (count > 0 && sum < width)
        widths[0] += width - sum;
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

    const QTextOption option = cellOption();
    qreal y = 0;
    auto rowHeight = [&](const QStringList &cells) {
        qreal height = 0;
        for (qsizetype i = 0; i < cells.size() && i < widths.size(); ++i) {
            const QRectF room(0, 0, widths.at(i) - 2 * pad, page.height());
            height = qMax(height, painter.boundingRect(room, cells.at(i), option).height());
        }
        return height + 2 * pad;
    };
    auto drawRow = [&](const QStringList &cells, qreal height, bool shaded) {
        if (shaded)
            painter.fillRect(QRectF(0, y, page.width(), height), QColor(0xF0, 0xF0, 0xF0));
        qreal x = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            painter.drawText(QRectF(x + pad, y + pad, widths.at(i) - 2 * pad, height - 2 * pad),
                             cells.value(i), option);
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
