#include "common.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

// In milliseconds either side of 1970, which is 100,000,000 days of 86,400,000 each. Both
// functions that turn an instant into local time refuse anything beyond it.
constexpr qint64 maxInstant = 8'640'000'000'000'000;
constexpr int chinaOffsetSeconds = 8 * 3600;

// Expects a value that is not negative: 7 gives "07". The % 10 on the tens keeps the character a
// digit even from 100 up, where the hundreds are dropped.
void appendTwoDigits(QString &out, int value)
{
    out += QChar(u'0' + value / 10 % 10);
    out += QChar(u'0' + value % 10);
}

QString dateText(const QDate &date)
{
    // Four-digit years have a fixed length, so the text is built in a buffer and allocated once.
    // Other years take the path below and are not padded.
    if (date.year() >= 1000 && date.year() <= 9999) {
        const int y = date.year();
        const char16_t text[10] = {char16_t(u'0' + y / 1000),
                                   char16_t(u'0' + y / 100 % 10),
                                   char16_t(u'0' + y / 10 % 10),
                                   char16_t(u'0' + y % 10),
                                   u'-',
                                   char16_t(u'0' + date.month() / 10),
                                   char16_t(u'0' + date.month() % 10),
                                   u'-',
                                   char16_t(u'0' + date.day() / 10),
                                   char16_t(u'0' + date.day() % 10)};
        // The length is passed because the array has no terminating zero.
        return QString(reinterpret_cast<const QChar *>(text), 10);
    }
    QString out = QString::number(date.year());
    out.reserve(out.size() + 6);
    out += u'-';
    appendTwoDigits(out, date.month());
    out += u'-';
    appendTwoDigits(out, date.day());
    return out;
}

QString clockText(const QTime &time)
{
    QString out;
    out.reserve(8);
    appendTwoDigits(out, time.hour());
    out += u':';
    appendTwoDigits(out, time.minute());
    out += u':';
    appendTwoDigits(out, time.second());
    return out;
}

// The ISO 8601 forms the service may send: [+-]YYYY[YY]-MM-DD or YYYYMMDD, then optionally a space
// or "T" and hh[[:]mm[[:]ss[.fff]]], then optionally " Z" or "+hh[[:]mm]". Hand-written because it
// runs for every date of every device in a list.
struct IsoDateTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    std::optional<int> offsetSeconds; // nothing: no zone designator
    bool hasTime = false;
};

class IsoReader
{
public:
    // Keeps a view and copies nothing, so the text must outlive the reader.
    explicit IsoReader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    // Moves on only when the character matches, so alternatives can be tried one after another
    // with ||.
    bool take(char16_t c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }
    bool peekDigit() const { return !atEnd() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9'; }
    // Exactly n digits; on failure nothing is consumed.
    std::optional<int> digits(int n)
    {
        const qsizetype start = m_pos;
        int value = 0;
        for (int i = 0; i < n; ++i) {
            if (!peekDigit()) {
                m_pos = start;
                return std::nullopt;
            }
            value = value * 10 + (m_text[m_pos++].unicode() - u'0');
        }
        return value;
    }
    int digitRun()
    {
        int count = 0;
        while (peekDigit()) {
            ++m_pos;
            ++count;
        }
        return count;
    }
    qsizetype pos() const { return m_pos; }
    QStringView text() const { return m_text; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

std::optional<IsoDateTime> parseIso(QStringView text)
{
    IsoReader r(text);
    IsoDateTime t;
    const bool negative = r.take(u'-');
    if (!negative)
        r.take(u'+');
    // The year takes 4 to 6 digits; with hyphens it runs up to the first one, without them it
    // leaves exactly four digits for month and day.
    const qsizetype yearStart = r.pos();
    const int run = r.digitRun();
    const bool hyphens = !r.atEnd() && r.text()[r.pos()] == u'-';
    const int yearDigits = hyphens ? run : run - 4;
    if (yearDigits < 4 || yearDigits > 6)
        return std::nullopt;
    IsoReader y(r.text().sliced(yearStart));
    t.year = *y.digits(yearDigits) * (negative ? -1 : 1);
    IsoReader rest(r.text().sliced(yearStart + yearDigits));
    if (hyphens && !rest.take(u'-'))
        return std::nullopt;
    const auto month = rest.digits(2);
    if (!month || (hyphens && !rest.take(u'-')))
        return std::nullopt;
    const auto day = rest.digits(2);
    if (!day)
        return std::nullopt;
    t.month = *month;
    t.day = *day;
    if (rest.atEnd())
        return t;
    if (!rest.take(u' ') && !rest.take(u'T'))
        return std::nullopt;
    const auto hour = rest.digits(2);
    if (!hour)
        return std::nullopt;
    t.hour = *hour;
    t.hasTime = true;
    // Reads "[:]dd"; a colon without two digits makes the text unreadable.
    bool broken = false;
    const auto next = [&rest, &broken](int &field) {
        const bool colon = rest.take(u':');
        if (const auto v = rest.digits(2)) {
            field = *v;
            return true;
        }
        broken = broken || colon;
        return false;
    };
    if (next(t.minute) && next(t.second) && (rest.take(u'.') || rest.take(u','))) {
        int fractionDigits = 0;
        int msec = 0;
        while (rest.peekDigit()) {
            const int d = *rest.digits(1);
            if (fractionDigits++ < 3)
                msec = msec * 10 + d;
        }
        if (fractionDigits == 0)
            return std::nullopt;
        for (int i = fractionDigits; i < 3; ++i)
            msec *= 10;
        t.msec = msec;
    }
    if (broken)
        return std::nullopt;
    if (rest.atEnd())
        return t;
    rest.take(u' ');
    if (rest.take(u'Z') || rest.take(u'z')) {
        t.offsetSeconds = 0;
    } else {
        const bool plus = rest.take(u'+');
        if (!plus && !rest.take(u'-'))
            return std::nullopt;
        const auto offsetHours = rest.digits(2);
        if (!offsetHours)
            return std::nullopt;
        int offsetMinutes = 0;
        if (!rest.atEnd()) {
            rest.take(u':');
            const auto m = rest.digits(2);
            if (!m)
                return std::nullopt;
            offsetMinutes = *m;
        }
        t.offsetSeconds = (plus ? 1 : -1) * (*offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!rest.atEnd())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> localInstant(qint64 msecs)
{
    if (msecs < -maxInstant || msecs > maxInstant)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

int systemOffsetAt(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

// The machine's UTC offset at an instant, in seconds. Asking the system costs a look at the zone
// file each time, and a list of devices asks thousands of times: offsets are kept per quarter
// hour for one second. Some zones changed offset inside a quarter hour, so a quarter hour is kept
// only when both its ends have the same offset; otherwise every instant in it is asked for.
std::optional<int> localOffsetAt(qint64 msecs)
{
    if (msecs < -maxInstant || msecs > maxInstant)
        return std::nullopt;
    struct Entry
    {
        qint64 bucket;
        std::optional<int> offset; // nothing: the offset changes inside this quarter hour
    };
    // Shared by all calls and kept without a lock, so calls must not run on several threads at
    // once.
    static QList<Entry> entries;
    static QElapsedTimer age;
    // The age counts from the last clearing, not per entry, so all offsets expire together and a
    // changed system zone is noticed after about a second.
    if (!age.isValid() || age.elapsed() > 1000) {
        entries.clear();
        age.start();
    }
    constexpr qint64 quarter = 900'000;
    // Rounds down for negative instants too, where plain division would round toward zero: -1
    // gives bucket -1, not 0, which would mix the quarter hours on both sides of 1970.
    const qint64 bucket = msecs >= 0 ? msecs / quarter : (msecs - quarter + 1) / quarter;
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.bucket == bucket)
            return entry.offset ? *entry.offset : systemOffsetAt(msecs);
    }
    const qint64 start = bucket * quarter;
    const int first = systemOffsetAt(start);
    // The bucket that starts at maxInstant would reach past the limit, so its end is cut off
    // there.
    const int last = systemOffsetAt(std::min(start + quarter - 1, maxInstant));
    // Drops the entry added first, which keeps the linear search above short.
    if (entries.size() >= 64)
        entries.removeFirst();
    entries.append({bucket, first == last ? std::optional<int>(first) : std::nullopt});
    return first == last ? first : systemOffsetAt(msecs);
}

// A service time as the local wall clock reads it, in milliseconds counted as if that clock were UTC.
struct ServiceInstant
{
    qint64 localMsecs = 0;
    bool hasTime = false;
};

std::optional<ServiceInstant> serviceInstant(const std::optional<QString> &serviceTime)
{
    if (!serviceTime)
        return std::nullopt;
    const std::optional<IsoDateTime> t = parseIso(*serviceTime);
    if (!t)
        return std::nullopt;
    // 24:00 is the end of the day, the same instant as the next midnight.
    const bool endOfDay = t->hour == 24 && t->minute == 0 && t->second == 0 && t->msec == 0;
    const QDate date(t->year, t->month, t->day);
    const QTime time(endOfDay ? 0 : t->hour, t->minute, t->second, t->msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    // Without a zone designator the text is China Standard Time: a fixed UTC+8, no daylight saving.
    const int offset = t->offsetSeconds.value_or(chinaOffsetSeconds);
    const qint64 msecs =
        (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay() + (endOfDay ? 1 : 0)) * 86'400'000LL +
        time.msecsSinceStartOfDay() - qint64(offset) * 1000;
    const auto localOffset = localOffsetAt(msecs);
    if (!localOffset)
        return std::nullopt;
    return ServiceInstant{msecs + *localOffset * 1000LL, t->hasTime};
}

// QSettings cannot be copied; the return builds it directly in the caller. There it lives until
// the end of the statement, and its destructor writes out pending changes.
QSettings settingsStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestrel"),
                     QStringLiteral("kestrel"));
}

} // namespace

namespace Common {

QString getNow()
{
    return dateText(QDate::currentDate());
}

QString getNow2()
{
    // One reading serves both date and time, so midnight cannot fall between them.
    const QDateTime dt = QDateTime::currentDateTime();
    QString out = dateText(dt.date()) + u' ';
    appendTwoDigits(out, dt.time().hour());
    out += u':';
    appendTwoDigits(out, dt.time().minute());
    return out;
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString getTime(qint64 msecsSinceEpoch)
{
    const auto dt = localInstant(msecsSinceEpoch);
    return dt ? dateText(dt->date()) + u' ' + clockText(dt->time()) : QString();
}

QString getTime2(qint64 msecsSinceEpoch)
{
    const auto dt = localInstant(msecsSinceEpoch);
    return dt ? clockText(dt->time()) : QString();
}

QString getLocalDateTime_From_BeijingDateTime(const std::optional<QString> &serviceTime)
{
    const std::optional<ServiceInstant> instant = serviceInstant(serviceTime);
    return instant ? dateText(QDateTime::fromMSecsSinceEpoch(instant->localMsecs, Qt::UTC).date())
                   : QString();
}

QString getLocalTime_From_BeijingDateTime(const QString &serviceTime)
{
    const std::optional<ServiceInstant> instant = serviceInstant(serviceTime);
    if (!instant || !instant->hasTime)
        return QString();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant->localMsecs, Qt::UTC);
    return dateText(local.date()) + u' ' + clockText(local.time());
}

QString Md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isImei(const QString &text)
{
    // Anchored, so the whole text must be 15 characters long; a match inside a longer text does
    // not count.
    static const QRegularExpression imei(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{15}")));
    return imei.match(text).hasMatch();
}

QString suggestedFileName(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    // Trimming comes before the dot test, so " .name" is caught as well and becomes "_name".
    QString safe = QString(name).replace(unsafe, QStringLiteral("_")).trimmed();
    if (safe.startsWith(u'.'))
        safe.replace(0, 1, u'_');
    return safe;
}

QString saveFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void delayRun(QObject *receiver, std::function<void()> operation)
{
    QTimer::singleShot(300, receiver, [receiver, operation = std::move(operation)] {
        for (const QObject *o = receiver; o; o = o->parent()) {
            if (o->property(closedPage).toBool())
                return;
        }
        operation();
    });
}

std::optional<QString> getConfig(const QString &key)
{
    const QVariant value = settingsStore().value(key);
    // Tells a key that is not stored from one stored with an empty text.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void setConfig(const QString &key, const QString &value)
{
    settingsStore().setValue(key, value);
}

void removeConfig(const QString &key)
{
    settingsStore().remove(key);
}

} // namespace Common

namespace StringExtension {

QString firstLower(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return text.left(1).toLower() + text.mid(1);
}

} // namespace StringExtension
