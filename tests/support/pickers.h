#pragma once

#include "hands.h"
#include "ui/wheelpicker.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QTest>

// Pickers as a user works them: a wheel turned by its notches, a calendar's day clicked where it
// is drawn.
namespace Pickers {

// Turns the wheel by notches to the item, and waits until it rests there, as a user watches it
// come round. A wheel turned away from the user moves the list towards its first item.
inline void turnWheel(WheelPicker *wheel, int index)
{
    QVERIFY(wheel);
    if (wheel->currentIndex() != index)
        Hands::wheel(wheel, wheel->currentIndex() - index);
    QTRY_COMPARE(wheel->currentIndex(), index);
}

// Where the calendar draws a day, in its view's viewport: a day of the month it shows, or of the
// months either side that fill its first and last weeks. Empty when the day is not drawn.
inline QRect dayCell(const QCalendarWidget *calendar, QDate day)
{
    const auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return {};
    const QAbstractItemModel *model = view->model();
    // Below the row of weekday names, the first 1 drawn is the shown month's first day: the days
    // of the month before it that fill its first week are 22 or more.
    int first = -1;
    for (int cell = 0; cell < 6 * 7 && first < 0; ++cell) {
        if (model->index(1 + cell / 7, cell % 7).data().toInt() == 1)
            first = cell;
    }
    const int cell = first + int(QDate(calendar->yearShown(), calendar->monthShown(), 1).daysTo(day));
    if (first < 0 || cell < 0 || cell >= 6 * 7)
        return {};
    return view->visualRect(model->index(1 + cell / 7, cell % 7));
}

// Turns the calendar's pages with its month arrows until the day's month shows, then clicks the
// day where it is drawn.
inline void clickDay(QCalendarWidget *calendar, QDate day)
{
    QVERIFY(calendar);
    const auto shown = [calendar] { return calendar->yearShown() * 12 + calendar->monthShown() - 1; };
    const int wanted = day.year() * 12 + day.month() - 1;
    for (int turns = 0; turns < 24 && shown() != wanted; ++turns) {
        Hands::click(calendar->findChild<QWidget *>(shown() > wanted
                                                        ? QStringLiteral("qt_calendar_prevmonth")
                                                        : QStringLiteral("qt_calendar_nextmonth")));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(shown(), wanted);
    const QRect cell = dayCell(calendar, day);
    QVERIFY2(!cell.isEmpty(), "the day is not drawn");
    Hands::click(calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"))->viewport(),
                 cell.center());
}

} // namespace Pickers
