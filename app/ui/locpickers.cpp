/*
 * Shows wheel pickers in a sheet at the bottom of the window and passes the choice to a callback.
 * pickDate() and pickTime() build the wheels and a function that reads them; openSheet() puts the
 * wheels into a ModalOverlay and runs that function on OK or Return. Wheel positions are plain
 * indexes, which the two callers turn back into a date or a time.
 */
#include "locpickers.h"

#include "appwindow.h"
#include "messages.h"
#include "ui/datetimepicker.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/roundedpanel.h"
#include "ui/wheelpicker.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int wheelHeight = 230;

QStringList twoDigitNumbers(int count)
{
    QStringList items;
    // Index and number are the same, so pickTime() can use a wheel's index as the hour or minute;
    // 7 is shown as 07.
    for (int i = 0; i < count; ++i)
        items.append(QString::number(i).rightJustified(2, u'0'));
    return items;
}

WheelPicker *wheel(const QStringList &items, int start, const QString &name, const char *spokenKey)
{
    auto *picker = new WheelPicker(items, 46, 18);
    picker->setObjectName(name);
    picker->setAccessibleName(Messages::tr(QLatin1String(spokenKey)));
    picker->setFixedHeight(wheelHeight);
    picker->setCurrentIndex(start);
    return picker;
}

// The sheet with its wheels side by side and Cancel / OK above them; ok reads the wheels.
void openSheet(QObject *receiver, const QString &name, const QList<WheelPicker *> &wheels,
               std::function<void()> ok)
{
    QWidget *host = AppWindow::host();
    if (!host) {
        // The wheels have no parent until the row's layout takes them into the sheet, so without a
        // host they must be deleted here.
        qDeleteAll(wheels);
        return;
    }
    auto *sheet = new RoundedPanel(Qt::white, CornerRadii::top(12));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(12, 12, 12, 12);
    auto *buttons = new QHBoxLayout;
    auto *overlay = new ModalOverlay(host, sheet, ModalOverlay::Placement::Bottom, true);
    overlay->setObjectName(name);
    QPointer<ModalOverlay> guard(overlay);
    MyButtonOptions grey;
    grey.background = Palette::grey;
    auto *cancel = new MyButton(
        Messages::tr(QStringLiteral("cancel")),
        [guard] {
            if (guard)
                guard->finish();
        },
        grey);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    QPointer<QObject> target(receiver);
    const auto choose = [guard, target, ok = std::move(ok)] {
        // Read the wheels before the sheet goes.
        if (target && guard)
            ok();
        if (guard)
            guard->finish();
    };
    auto *confirm = new MyButton(Messages::tr(QStringLiteral("ok")), choose);
    DateTimePicker::confirmOnReturn(sheet, choose);
    // The sheet serves its page only: an answer or a new sign-in may close the page under it.
    QObject::connect(receiver, &QObject::destroyed, overlay, [guard] {
        if (guard)
            guard->finish();
    });
    confirm->setObjectName(QStringLiteral("pickerOk"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    auto *row = new QHBoxLayout;
    for (WheelPicker *w : wheels)
        row->addWidget(w, 1);
    column->addLayout(row);
    overlay->open();
}

} // namespace

namespace LocPickers {

void pickDate(QObject *receiver, QDate initial, QDate first, QDate last, std::function<void(QDate)> done)
{
    QStringList days;
    for (QDate d = first; d <= last; d = d.addDays(1))
        days.append(d.toString(QStringLiteral("yyyy-MM-dd")));
    // A first day after the last leaves no days: no sheet opens and done is not called.
    if (days.isEmpty())
        return;
    // In a list of 7 days, an initial day 2 before the first gives -2 and becomes 0; one 10 after
    // it becomes 6.
    const int start = int(std::clamp<qint64>(first.daysTo(initial), 0, days.size() - 1));
    WheelPicker *dayWheel = wheel(days, start, QStringLiteral("dateWheel"), "sel_date");
    // The bare wheel pointer holds because openSheet() runs this function only while the overlay
    // that owns the wheels exists.
    openSheet(receiver, QStringLiteral("dateSheet"), {dayWheel},
              [dayWheel, first, done = std::move(done)] { done(first.addDays(dayWheel->currentIndex())); });
}

void pickTime(QObject *receiver, QTime initial, std::function<void(QTime)> done)
{
    // An invalid time has hour and minute -1, which is no wheel position.
    if (!initial.isValid())
        initial = QTime(0, 0);
    WheelPicker *hours = wheel(twoDigitNumbers(24), initial.hour(), QStringLiteral("hourWheel"), "hour");
    WheelPicker *minutes =
        wheel(twoDigitNumbers(60), initial.minute(), QStringLiteral("minuteWheel"), "minute");
    openSheet(receiver, QStringLiteral("timeSheet"), {hours, minutes},
              [hours, minutes, done = std::move(done)] {
                  done(QTime(hours->currentIndex(), minutes->currentIndex()));
              });
}

} // namespace LocPickers
