/*
 * Builds the picker from a calendar and a date-time field that mirror each other, and hands back
 * one optional value through a callback. The field holds the value that is returned; the calendar
 * only moves its date. OK, Return and Cancel go through close(), which ends the overlay before
 * delivering, while a dismissed overlay delivers directly. Everything is wired before the overlay
 * opens, and show() returns without waiting for the answer.
 */
#include "datetimepicker.h"

#include "appwindow.h"
#include "messages.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/roundedpanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace DateTimePicker {

namespace {

// The translation key doubles as the object name. The button is made without an action; show()
// sets it later, once the overlay it has to close exists.
MyButton *button(const char *key, const QColor &background)
{
    MyButtonOptions look;
    look.background = background;
    look.width = 78;
    auto *made = new MyButton(Messages::tr(QLatin1String(key)), {}, look);
    made->setObjectName(QLatin1String(key));
    return made;
}

// The calendar's own parts carry no names; they are found by the names Qt gives them.
void nameForAssistiveTechnology(QCalendarWidget *calendar)
{
    const QString day = Messages::tr(QStringLiteral("sel_date"));
    calendar->setAccessibleName(day);
    if (auto *view = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview")))
        view->setAccessibleName(day);
    const std::pair<const char *, const char *> buttons[] = {{"qt_calendar_prevmonth", "prev_month"},
                                                             {"qt_calendar_nextmonth", "next_month"}};
    // A part that is not found under its name is skipped and simply stays unnamed.
    for (const auto &[objectName, key] : buttons) {
        if (auto *button = calendar->findChild<QAbstractButton *>(QLatin1String(objectName)))
            button->setAccessibleName(Messages::tr(QLatin1String(key)));
    }
}

// Sits on the picker as an event filter. Qt passes a key press up to the parent when the focused
// child ignores it, so a Return that a child accepts does not get here.
class ReturnConfirms : public QObject
{
public:
    ReturnConfirms(QWidget *picker, std::function<void()> confirm)
        : QObject(picker), m_confirm(std::move(confirm))
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key, Key_Enter the one on the number pad.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_confirm();
        return true;
    }

private:
    std::function<void()> m_confirm;
};

// Drops seconds and milliseconds, which the field can carry over from the initial value without
// showing them: 14:05:37 becomes 14:05:00.
QDateTime wholeMinute(const QDateTime &time)
{
    const QTime clock = time.time();
    return QDateTime(time.date(), QTime(clock.hour(), clock.minute()), time.timeSpec());
}

} // namespace

void show(QObject *receiver, const QDateTime &initial, const QDateTime &earliest, const QDateTime &latest,
          std::function<void(std::optional<QDateTime>)> done)
{
    QPointer<QObject> guard(receiver);
    // Tests the receiver at the moment of delivery, not when the dialog was opened, and tolerates
    // an empty callback.
    auto deliver = [guard, done = std::move(done)](std::optional<QDateTime> result) {
        if (guard && done)
            done(result);
    };
    QWidget *host = AppWindow::host();
    if (!host) {
        // Answers from the event loop, so the callback does not run while the caller is still
        // inside show(). With the receiver as context, the call is dropped if it dies first.
        QTimer::singleShot(0, receiver, [deliver] { deliver(std::nullopt); });
        return;
    }

    auto *card = new RoundedPanel(Qt::white, CornerRadii::all(12));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);

    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("calendar"));
    // The calendar limits whole days only; the field's range below also limits the time on the
    // first and last day.
    calendar->setDateRange(earliest.date(), latest.date());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setLocale(QLocale(Messages::currentLanguage()));
    nameForAssistiveTechnology(calendar);
    column->addWidget(calendar);

    auto *edit = new QDateTimeEdit;
    edit->setObjectName(QStringLiteral("dateTime"));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    edit->setDateTimeRange(earliest, latest);
    edit->setDateTime(initial);
    edit->setAlignment(Qt::AlignCenter);
    edit->setAccessibleName(Messages::tr(QStringLiteral("date_time")));
    // Taken from the field rather than from initial, because the field has already moved a value
    // outside the range to the nearest bound.
    calendar->setSelectedDate(edit->date());
    column->addWidget(edit);
    // The selection, not the click, tells the chosen day: the arrow keys and the month keys move it too.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, edit,
                     [calendar, edit] { edit->setDate(calendar->selectedDate()); });
    // The two connections do not loop: setting a date that is already set emits no signal. A field
    // stepped from 31 May to 1 June selects 1 June, whose signal sets the same date again and ends
    // there.
    QObject::connect(edit, &QDateTimeEdit::dateChanged, calendar,
                     [calendar](QDate date) { calendar->setSelectedDate(date); });

    MyButton *cancel = button("cancel", Palette::blue);
    MyButton *ok = button("ok", Palette::red);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addSpacing(24);
    row->addWidget(ok);
    row->addStretch(1);
    column->addLayout(row);

    auto *overlay = new ModalOverlay(host, card, ModalOverlay::Placement::Centre, true);
    overlay->setObjectName(QStringLiteral("dateTimePicker"));
    overlay->setContentWidth(360);
    QPointer<ModalOverlay> open(overlay);
    // Delivers only if the overlay still exists and finish() returns true; otherwise the result is
    // dropped.
    auto close = [open, deliver](std::optional<QDateTime> result) {
        if (open && open->finish())
            deliver(result);
    };
    // Reads the field when confirmed, by which time a day chosen in the calendar has been copied
    // into it.
    const auto confirm = [close, edit] { close(wholeMinute(edit->dateTime())); };
    ok->setAction(confirm);
    // Return on the calendar (or a double click on a day) takes the pick; so does Return elsewhere.
    QObject::connect(calendar, &QCalendarWidget::activated, overlay, confirm);
    confirmOnReturn(card, confirm);
    cancel->setAction([close] { close(std::nullopt); });
    QObject::connect(overlay, &ModalOverlay::dismissed, overlay, [deliver] { deliver(std::nullopt); });
    // The picker serves its page only: it goes with it, as an answer or a new sign-in may close it.
    QObject::connect(receiver, &QObject::destroyed, overlay, [open] {
        if (open)
            open->finish();
    });
    overlay->open();
}

void confirmOnReturn(QWidget *picker, std::function<void()> confirm)
{
    // The filter is a child of the picker and is deleted with it. Call this once per picker: a
    // later filter runs first and consumes the key, so an earlier one would no longer see Return.
    picker->installEventFilter(new ReturnConfirms(picker, std::move(confirm)));
}

} // namespace DateTimePicker
