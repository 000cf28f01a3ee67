#include "csvexport.h"

#include "messages.h"

#include <QSaveFile>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

namespace CsvExport {

namespace {

// The characters a spreadsheet reads as the start of a formula (the OWASP list).
bool startsLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

QString dateText(const std::optional<QString> &date)
{
    return date.value_or(QString());
}

QString yesOrEmpty(bool yes)
{
    return yes ? Messages::tr(QStringLiteral("export_yes")) : QString();
}

} // namespace

QString field(const QString &text)
{
    QString out = startsLikeFormula(text) ? u'\'' + text : text;
    const bool quoted =
        out.contains(u',') || out.contains(u'"') || out.contains(u'\n') || out.contains(u'\r');
    if (!quoted)
        return out;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QByteArray toCsv(const Table &table)
{
    QString text;
    auto line = [&text](const QStringList &cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += u',';
            text += field(cells.at(i));
        }
        text += QStringLiteral("\r\n");
    };
    line(table.header);
    for (const QStringList &row : table.rows)
        line(row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

QString toTabText(const Table &table)
{
    QStringList lines;
    lines.reserve(table.rows.size());
    for (const QStringList &row : table.rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (QString cell : row) {
            for (QChar &c : cell) {
                if (c == u'\t' || c == u'\n' || c == u'\r')
                    c = u' ';
            }
            cells.append(cell);
        }
        lines.append(cells.join(u'\t'));
    }
    return lines.join(u'\n');
}

std::optional<QString> save(const QString &path, const Table &table)
{
    const QByteArray bytes = toCsv(table);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A write the file-size limit or a full disk cuts short can still report the whole size; the
    // file's own size after the flush says what reached it.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                    : QString::fromLocal8Bit(strerror(EFBIG));
        // Without a commit the temporary file goes and nothing is left at path.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

QString zoned(const QString &title, const QDateTime &at)
{
    const int offset = at.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1 (UTC%2%3:%4)")
        .arg(title, offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

Table devices(const QList<POC_DEVICE> &devices)
{
    Table table;
    table.header = {Messages::tr(QStringLiteral("dev_name")),
                    QStringLiteral("IMEI"),
                    QStringLiteral("UID"),
                    Messages::tr(QStringLiteral("online")),
                    zoned(Messages::tr(QStringLiteral("regdate"))),
                    zoned(Messages::tr(QStringLiteral("expdate")))};
    table.rows.reserve(devices.size());
    for (const POC_DEVICE &d : devices)
        table.rows.append({d.name, d.iccid, QString::number(d.uid), yesOrEmpty(d.online),
                           dateText(d.reg_time), dateText(d.expired_time)});
    return table;
}

Table members(const QList<POC_DEVICE> &members)
{
    static const struct
    {
        qint64 bit;
        const char *key;
    } privileges[] = {{Privil::HighPriority, "high_poc"},
                      {Privil::NoListening, "no_listen"},
                      {Privil::Mute, "mute"},
                      {Privil::Gps, "export_gps"},
                      {Privil::Record, "record"}};
    Table table;
    table.header = {Messages::tr(QStringLiteral("dev_name")), QStringLiteral("IMEI"), QStringLiteral("UID"),
                    Messages::tr(QStringLiteral("online"))};
    for (const auto &p : privileges)
        table.header.append(Messages::tr(QLatin1String(p.key)));
    table.rows.reserve(members.size());
    for (const POC_DEVICE &m : members) {
        QStringList row{m.name, m.iccid, QString::number(m.uid), yesOrEmpty(m.online)};
        for (const auto &p : privileges)
            row.append(yesOrEmpty((m.privil & p.bit) != 0));
        table.rows.append(row);
    }
    return table;
}

Table messages(const QList<MSG_HISTORY> &messages)
{
    Table table;
    table.header = {
        Messages::tr(QStringLiteral("history_msg")), zoned(Messages::tr(QStringLiteral("create_time"))),
        zoned(Messages::tr(QStringLiteral("start_time"))), zoned(Messages::tr(QStringLiteral("end_time")))};
    table.rows.reserve(messages.size());
    for (const MSG_HISTORY &m : messages)
        table.rows.append({m.msg, m.insert_time, m.start_time, m.end_time});
    return table;
}

Table deliveries(const QList<MSG_HISTORY_DETAIL> &deliveries)
{
    Table table;
    table.header = {Messages::tr(QStringLiteral("dev_name")), QStringLiteral("UID"),
                    zoned(Messages::tr(QStringLiteral("deliver"))),
                    zoned(Messages::tr(QStringLiteral("confirmed")))};
    table.rows.reserve(deliveries.size());
    for (const MSG_HISTORY_DETAIL &d : deliveries)
        table.rows.append(
            {d.deviceName, d.uid > 0 ? QString::number(d.uid) : QString(), d.send_time, d.readed_time});
    return table;
}

} // namespace CsvExport
