#include "common.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTimeZone>
#include <QTimer>

namespace {

constexpr qint64 maxInstant = 8'640'000'000'000'000;
constexpr int chinaOffsetSeconds = 8 * 3600;

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString dateText(const QDate &date)
{
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day());
}

QString clockText(const QTime &time)
{
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second());
}

std::optional<QDateTime> localInstant(qint64 msecs)
{
    if (msecs < -maxInstant || msecs > maxInstant)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

QSettings settingsStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestrel"), QStringLiteral("kestrel"));
}

} // namespace

namespace Common {

QString getNow()
{
    return dateText(QDate::currentDate());
}

QString getNow2()
{
    const QDateTime dt = QDateTime::currentDateTime();
    return dateText(dt.date()) + u' ' + twoDigits(dt.time().hour()) + u':' + twoDigits(dt.time().minute());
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
    if (!serviceTime)
        return QString();
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(*serviceTime);
    if (!m.hasMatch())
        return QString();

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    const int msec = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    // 24:00 is the end of the day, the same instant as the next midnight.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && msec == 0;
    if (endOfDay)
        hour = 0;
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return QString();

    // Without a zone designator the text is China Standard Time: a fixed UTC+8, no daylight saving.
    int offset = chinaOffsetSeconds;
    if (!m.captured(8).isEmpty()) {
        offset = 0;
        if (!m.captured(9).isEmpty()) {
            const int minutes = m.captured(10).toInt() * 60 + m.captured(11).toInt();
            offset = (m.captured(9) == u"-" ? -1 : 1) * minutes * 60;
        }
    }
    QDateTime instant(date, time, QTimeZone(offset));
    if (endOfDay)
        instant = instant.addDays(1);
    if (!instant.isValid())
        return QString();
    return dateText(instant.toLocalTime().date());
}

QString Md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isImei(const QString &text)
{
    static const QRegularExpression imei(QStringLiteral("^[A-Za-z0-9]{15}$"));
    return imei.match(text).hasMatch();
}

void delayRun(QObject *receiver, std::function<void()> operation)
{
    QTimer::singleShot(300, receiver, std::move(operation));
}

std::optional<QString> getConfig(const QString &key)
{
    const QVariant value = settingsStore().value(key);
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
