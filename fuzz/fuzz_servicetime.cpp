/*
 * Checks the service date conversion against a second reading built on one regular expression.
 * expectedDate splits the text into fields, places them in UTC with the given or default offset,
 * and returns the local calendar date, or an empty string when the text is no valid time. The
 * initializer fixes the local zone before inputs arrive, since the expected date depends on it.
 */
#include "common.h"
#include "reference.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// The ISO 8601 forms of a service time, read by one regular expression.
QString expectedDate(const QString &text)
{
    static const QRegularExpression iso(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(([+-]?)(?:(\d{4,6})-(\d\d)-(\d\d)|(\d{4,6})(\d\d)(\d\d)))"
                       R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"((?: ?(?:([Zz])|([+-])(\d\d)(?::?(\d\d))?))?)?)")));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return QString();
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    const bool hyphens = m.capturedLength(2) > 0;
    const int year = number(hyphens ? 2 : 5) * (m.captured(1) == u"-" ? -1 : 1);
    const int month = number(hyphens ? 3 : 6);
    const int day = number(hyphens ? 4 : 7);
    const int hour = number(8);
    const int minute = number(9);
    const int second = number(10);
    // Digits past the third are cut, not rounded, and short fractions are padded: 5 becomes 500
    // and 1239 becomes 123.
    const int msec = m.captured(11).left(3).leftJustified(3, u'0').toInt();
    // Without a zone the time is read as UTC+8: 2024-06-01 02:00 is 18:00 UTC on 31 May, so the
    // date in Moncton is 2024-05-31.
    int offset = 8 * 3600;
    if (m.capturedLength(12))
        offset = 0;
    else if (m.capturedLength(13))
        offset = (m.captured(13) == u"-" ? -1 : 1) * (number(14) * 3600 + number(15) * 60);

    QDate date(year, month, day);
    QTime time(hour, minute, second, msec);
    // Only an exact 24:00 rolls to the next day; 24:00:01 leaves an invalid QTime and gives an
    // empty string.
    if (hour == 24 && minute == 0 && second == 0 && msec == 0) {
        date = date.isValid() ? date.addDays(1) : date;
        time = QTime(0, 0);
    }
    if (!date.isValid() || !time.isValid())
        return QString();
    const qint64 msecs = QDateTime(date, time, Qt::OffsetFromUTC, offset).toMSecsSinceEpoch();
    if (std::abs(msecs) > 8'640'000'000'000'000)
        return QString();
    const QDate local = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).date();
    return QStringLiteral("%1-%2-%3")
        .arg(local.year())
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

// A zone whose offset changed off the quarter hours, so an answer that depends on the
// conversion before it shows.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("TZ", "America/Moncton", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString expected = expectedDate(text);
    if (Common::getLocalDateTime_From_BeijingDateTime(text) != expected)
        Reference::mismatch("service date", text + QStringLiteral(" expected ") + expected);
    return 0;
}
