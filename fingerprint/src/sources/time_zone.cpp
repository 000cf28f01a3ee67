#include "sources.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace {

qint64 offsetAtMidnight(QDate date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).offsetFromUtc() * qint64(1000);
}

} // namespace

SourceResult Sources::timeZone()
{
    // One date in each half of the year, so the figure does not change with daylight saving.
    const int year = QDate::currentDate().year();
    return SourceValue{
        std::max(offsetAtMidnight(QDate(year - 1, 12, 1)), offsetAtMidnight(QDate(year, 6, 1)))};
}
