#include "sendmsg.h"

#include "common.h"
#include "deliverywatch.h"
#include "liveclock.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "msghistorydetail.h"
#include "navigator.h"
#include "records.h"
#include "toast.h"
#include "ui/chip.h"
#include "ui/datetimepicker.h"
#include "ui/flowlayout.h"
#include "ui/hyperlinktext.h"
#include "ui/labels.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/myclickable.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/scrollarea.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Writes the picked time in the form startMoment() reads back; the two formats must change
// together.
const QString minuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");
constexpr int labelWidth = 80;
constexpr int maxMessageLength = 100;
constexpr int minMessageLength = 2;
constexpr int pickerDays = 30;

// The start time as the local minute it names; invalid when the text is not one.
QDateTime startMoment(const QString &startTime)
{
    // The text names a minute only, so the seconds are added before parsing: "2024-05-01 08:30" is
    // read as 08:30:00.
    return QDateTime::fromString(startTime + QStringLiteral(":00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The "x" is part of the button's own text, so the name and the remove sign form one button.
MyButton *chip(const QString &name, std::function<void()> remove, QWidget *parent)
{
    return removableChip(name + QStringLiteral("  x"), std::move(remove), parent);
}

class SendMsgPageState : public BasePageWidgetState
{
public:
    explicit SendMsgPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(0);

        auto *pickers = new QHBoxLayout;
        m_pickDevices = new MyButton(QString(), [this] { _pickDevices(); });
        m_pickDevices->setObjectName(QStringLiteral("seldevices"));
        m_pickGroups = new MyButton(QString(), [this] { _pickGroups(); });
        m_pickGroups->setObjectName(QStringLiteral("selgroups"));
        for (MyButton *half : {m_pickDevices, m_pickGroups})
            half->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_or = plainLabel(QString(), 14, Palette::grey);
        pickers->addWidget(m_pickDevices, 1);
        pickers->addSpacing(12);
        pickers->addWidget(m_or);
        pickers->addSpacing(12);
        pickers->addWidget(m_pickGroups, 1);
        column->addLayout(pickers);

        m_deviceChips = chipArea(column);
        m_groupChips = chipArea(column);
        column->addSpacing(12);
        column->addWidget(_messageBox());
        column->addSpacing(16);
        column->addLayout(_startRow());
        column->addSpacing(12);
        column->addLayout(_periodRow());
        column->addSpacing(16);
        for (QLabel *&note : m_notes) {
            note = Common::getDescptionTextStyle(QString(), 12, QMargins(0, 2, 0, 2));
            note->setWordWrap(true);
            column->addWidget(note);
        }
        column->addSpacing(16);

        MyButtonOptions sendLook;
        sendLook.height = 42;
        m_send = new MyButton(
            QString(), [this] { _send(); }, sendLook);
        m_send->setObjectName(QStringLiteral("send"));
        m_send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(m_send);
        column->addSpacing(12);
        HyperlinkTextOptions linkLook;
        linkLook.fontSize = 12;
        m_history = new HyperlinkText(
            QString(), [this] { _openHistory(); }, linkLook);
        m_history->setObjectName(QStringLiteral("history"));
        column->addWidget(m_history, 0, Qt::AlignRight);
        column->addStretch(1);
        scroll->setWidget(content);
        m_body = scroll;
        _rebuildChips();
        // The message takes Return as a new line, so the page's one action needs Ctrl held there;
        // it works from every field of the page alike.
        for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
            auto *shortcut = new QShortcut(QKeySequence(keys), content);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            QObject::connect(shortcut, &QShortcut::activated, content, [this] { _send(); });
        }
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("taskmsg"));
        m_pickDevices->setText(Messages::tr(QStringLiteral("sel_device")));
        m_pickGroups->setText(Messages::tr(QStringLiteral("sel_group")));
        m_or->setText(Messages::tr(QStringLiteral("or")));
        // May replace the whole field when the language has changed, and does nothing otherwise.
        _messageField();
        m_startLabel->setText(Messages::tr(QStringLiteral("start_time")) + u':');
        // The box is blank for an immediate message, although m_startTime keeps a value
        // underneath.
        m_start->setText(m_immediately ? QString() : m_startTime);
        m_immediatelyBox->setText(Messages::tr(QStringLiteral("immediately")));
        // The tick follows m_immediately, so the flag decides and the box cannot drift away from
        // it.
        m_immediatelyBox->setTicked(m_immediately);
        m_periodLabel->setText(Messages::tr(QStringLiteral("val_period")) + u':');
        m_periodField->setSpokenName(m_periodLabel->text());
        // Empty while the message goes immediately; the box still says what it picks.
        m_startBox->setAccessibleName(
            QStringList{Messages::tr(QStringLiteral("start_time")), m_start->text()}.join(u' ').trimmed());
        m_minutes->setText(Messages::tr(QStringLiteral("minutes")));
        m_notes[0]->setText(Messages::tr(QStringLiteral("task_msg_p2")));
        m_notes[1]->setText(Messages::tr(QStringLiteral("task_msg_p3")));
        m_send->setText(Messages::tr(QStringLiteral("send")));
        m_history->setText(QStringLiteral(">> ") + Messages::tr(QStringLiteral("history_msg")) +
                           QStringLiteral(" >>"));
        body = m_body;
    }

private:
    // The widget is what gets hidden when there are no chips; the flow layout inside it is what
    // gets filled.
    struct ChipArea
    {
        QWidget *widget;
        FlowLayout *flow;
    };

    static ChipArea chipArea(QVBoxLayout *column)
    {
        auto *widget = new QWidget;
        auto *flow = new FlowLayout(6, widget);
        flow->setContentsMargins(0, 8, 0, 0);
        column->addWidget(widget);
        return {widget, flow};
    }

    QWidget *_messageBox()
    {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("messageBox"));
        box->setStyleSheet(QStringLiteral(
            "QFrame#messageBox { border: 1px solid #E0E0E0; border-radius: 6px; background: white; }"));
        box->setFixedHeight(128);
        // Kept because the field inside can be replaced during the page's life while the frame
        // stays.
        m_messageSlot = new QVBoxLayout(box);
        m_messageSlot->setContentsMargins(4, 4, 4, 4);
        return box;
    }

    // A field's hint is fixed for its life, so a new language needs a new field; the text stays
    // with the controller.
    void _messageField()
    {
        const QString hint = Messages::tr(QStringLiteral("task_msg_p1"));
        // An unchanged hint keeps the existing field, and with it the cursor and the focus, while
        // build() runs for other reasons.
        if (m_messageField && m_messageHint == hint)
            return;
        // Null on the first call, where delete does nothing. Later, deleting the old field also
        // takes it out of its layout, so the slot holds one field at a time.
        delete m_messageField;
        MyTextFieldOptions look;
        // The controller belongs to the state, not to the field, so the new field takes up the
        // message typed so far.
        look.controller = m_message;
        look.width = qInf();
        look.maxLines = 5;
        look.maxLength = maxMessageLength;
        look.hint = hint;
        look.hasClear = true;
        m_messageField = new MyTextField(look);
        m_messageField->setObjectName(QStringLiteral("message"));
        m_messageSlot->addWidget(m_messageField, 0, Qt::AlignTop);
        m_messageHint = hint;
    }

    QHBoxLayout *_startRow()
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        m_startLabel = plainLabel(QString(), 14, Palette::darkText);
        m_startLabel->setFixedWidth(labelWidth);
        row->addWidget(m_startLabel);
        m_start = plainLabel(QString(), 13, Palette::darkText);
        m_start->setAlignment(Qt::AlignCenter);
        MyClickableOptions boxLook;
        boxLook.background = Palette::lightGrey;
        boxLook.pressedBackground = Palette::grey;
        boxLook.radii = CornerRadii::all(4);
        // The box stays clickable during an immediate message; _pickStart() is what turns the
        // click away.
        auto *startBox = new MyClickable(
            m_start, [this] { _pickStart(); }, boxLook);
        startBox->setObjectName(QStringLiteral("startBox"));
        m_startBox = startBox;
        startBox->setFixedSize(132, 36);
        row->addWidget(startBox);
        row->addSpacing(12);
        // The callback flips the flag and asks for a rebuild, which then sets the tick.
        m_immediatelyBox = new MyCheckBox(QString(), m_immediately, [this] { _toggleImmediately(); });
        m_immediatelyBox->setObjectName(QStringLiteral("immediately"));
        row->addWidget(m_immediatelyBox);
        row->addStretch(1);
        return row;
    }

    QHBoxLayout *_periodRow()
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        m_periodLabel = plainLabel(QString(), 14, Palette::darkText);
        m_periodLabel->setFixedWidth(labelWidth);
        row->addWidget(m_periodLabel);
        MyTextFieldOptions look;
        look.controller = m_period;
        look.width = 60;
        look.maxLength = 4;
        look.isNumbericFormat = true;
        look.fillColor = Palette::lightGrey;
        // The last field of one line: Return there sends, as the button does.
        look.onSubmitted = [this](const QString &) { _send(); };
        auto *field = new MyTextField(look);
        field->setObjectName(QStringLiteral("period"));
        m_periodField = field;
        row->addWidget(field);
        row->addSpacing(8);
        m_minutes = plainLabel(QString(), 12, Palette::grey);
        row->addWidget(m_minutes);
        row->addStretch(1);
        return row;
    }

    // Throws away the chips of both areas and makes new ones from the lists, so it can be called
    // after any change without working out what differs.
    void _rebuildChips()
    {
        for (const ChipArea &area : {m_deviceChips, m_groupChips}) {
            // Later: the chip that asked for this is still inside its own click.
            while (QLayoutItem *item = area.flow->takeAt(0)) {
                // Hidden at once, because deleteLater() waits for the event loop and the old chips
                // would show beside the new ones until then.
                item->widget()->hide();
                item->widget()->deleteLater();
                // takeAt() hands over the layout item but not its widget, so the two are disposed
                // of separately.
                delete item;
            }
        }
        for (const SIMPLE_DEVICE &device : std::as_const(m_devices)) {
            MyButton *made = chip(
                device.name,
                [this, uid = device.uid] {
                    // The callback works with its own copy of the uid. A reference to the list
                    // entry would dangle, as this very call removes it.
                    m_devices.removeIf([uid](const SIMPLE_DEVICE &d) { return d.uid == uid; });
                    _rebuildChips();
                },
                m_deviceChips.widget);
            made->setObjectName(QStringLiteral("devchip%1").arg(device.uid));
            m_deviceChips.flow->addWidget(made);
        }
        // The same scheme as for devices, with the gid as the key.
        for (const GROUP &group : std::as_const(m_groups)) {
            MyButton *made = chip(
                group.title,
                [this, gid = group.gid] {
                    m_groups.removeIf([gid](const GROUP &g) { return g.gid == gid; });
                    _rebuildChips();
                },
                m_groupChips.widget);
            made->setObjectName(QStringLiteral("grpchip%1").arg(group.gid));
            m_groupChips.flow->addWidget(made);
        }
        // A hidden area takes no room in the column, so an empty one does not leave its 8 pixel
        // top margin behind.
        m_deviceChips.widget->setVisible(!m_devices.isEmpty());
        m_groupChips.widget->setVisible(!m_groups.isEmpty());
    }

    void _pickDevices()
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        // The list page opens in selection mode and gives its choice to the callback; passing this
        // as context ties the callback to the state.
        navigator->open(QStringLiteral("/devicelist"), {{QStringLiteral("selMode"), QStringLiteral("true")}},
                        {}, this, [this](const QVariant &result) {
                            // A result of another type, such as an empty QVariant, leaves the
                            // earlier selection alone.
                            if (!result.canConvert<QList<POC_DEVICE>>())
                                return;
                            // The new choice replaces the old one instead of adding to it: with A
                            // and B chosen before, a result of C leaves only C.
                            m_devices.clear();
                            for (const POC_DEVICE &device : result.value<QList<POC_DEVICE>>())
                                m_devices.append(device.toSimple());
                            _rebuildChips();
                            setState();
                        });
    }

    void _pickGroups()
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        navigator->open(QStringLiteral("/grouplist"),
                        {{QStringLiteral("selMode"), QStringLiteral("true")},
                         {QStringLiteral("selOne"), QStringLiteral("false")}},
                        {}, this, [this](const QVariant &result) {
                            if (!result.canConvert<QList<GROUP>>())
                                return;
                            // Groups are kept as delivered, whereas devices are first reduced to
                            // their simple form.
                            m_groups = result.value<QList<GROUP>>();
                            _rebuildChips();
                            setState();
                        });
    }

    void _toggleImmediately()
    {
        // Each toggle also resets the start to the present. A time picked earlier is therefore
        // gone after ticking and unticking the box.
        m_immediately = !m_immediately;
        m_startTime = Common::getNow2();
        setState();
    }

    void _pickStart()
    {
        // An immediate message has no start to choose; the box must be unticked first.
        if (m_immediately)
            return;
        // The picker opens at the stored time, or at the present if that text cannot be read.
        QDateTime initial = startMoment(m_startTime);
        if (!initial.isValid())
            initial = QDateTime::currentDateTime();
        DateTimePicker::show(this, initial, initial, QDateTime::currentDateTime().addDays(pickerDays),
                             [this](const std::optional<QDateTime> &picked) {
                                 // An empty optional means nothing was picked, so the stored time
                                 // stays.
                                 if (!picked)
                                     return;
                                 m_startTime = picked->toString(minuteFormat);
                                 setState();
                             });
    }

    QString _startTimeParam() const
    {
        // An empty parameter goes with an immediate message, so the flag outweighs whatever
        // m_startTime holds.
        if (m_immediately)
            return QString();
        const QDateTime start = startMoment(m_startTime);
        // Epoch seconds do not depend on the time zone: the local minute is converted here, on the
        // operator's machine. In UTC, "1970-01-01 00:01" gives "60".
        return start.isValid() ? QString::number(start.toSecsSinceEpoch()) : QString();
    }

    // The button is busy until the answer comes: a second press, or a key that sends, would deliver
    // the message twice.
    void _send()
    {
        if (m_send->isBusy())
            return;
        const QString message = m_message->text().trimmed();
        const QString period = m_period->text().trimmed();
        if (m_devices.isEmpty() && m_groups.isEmpty()) {
            Toast::show(Messages::tr(QStringLiteral("no_dev_sel")));
            return;
        }
        if (message.size() < minMessageLength) {
            Toast::show(Messages::tr(QStringLiteral("task_msg_p4")));
            return;
        }
        QList<qint64> uids;
        for (const SIMPLE_DEVICE &device : std::as_const(m_devices))
            uids.append(device.uid);
        QList<qint64> gids;
        for (const GROUP &group : std::as_const(m_groups))
            gids.append(group.gid);
        const QString start = _startTimeParam();
        MessageCalls::sendText(
            message, start, period, uids, gids, this,
            m_send->busyUntil([this, message, start, period](const Answer<MessageCalls::SentText> &rsp) {
                _onSent(rsp, message, _endOf(start, period));
            }));
    }

    // When the period ends as the service counts it: from the start sent, else from now.
    static std::optional<QDateTime> _endOf(const QString &start, const QString &period)
    {
        bool ok = false;
        const qint64 minutes = period.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        const QDateTime from =
            start.isEmpty()
                ? LiveClock::now()
                : std::max(LiveClock::now(), QDateTime::fromSecsSinceEpoch(start.toLongLong(), Qt::UTC));
        return from.addSecs(minutes * 60);
    }

    void _onSent(const Answer<MessageCalls::SentText> &rsp, const QString &message,
                 const std::optional<QDateTime> &end)
    {
        if (!rsp.isSuccess()) {
            Toast::show(rsp.msg);
            return;
        }
        const std::optional<qint64> msgid = rsp.value ? rsp.value->msgid : std::nullopt;
        if (end)
            DeliveryWatch::instance().track(msgid, message, *end);
        Toast::show(rsp.msg, {Messages::tr(QStringLiteral("follow_delivery")),
                              [msgid, message, end] { followDelivery(msgid, message, end); }});
        _close();
    }

    // Without an id the detail page finds the message itself.
    static void followDelivery(std::optional<qint64> msgid, const QString &message,
                               const std::optional<QDateTime> &end)
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        RouteRequest::Params params;
        if (msgid)
            params.append({QStringLiteral("msgid"), QString::number(*msgid)});
        params.append({QStringLiteral("msg"), message});
        navigator->open(QStringLiteral("/msghistorydetail"), params,
                        end ? MsgHistoryDetailPage::periodEnd(end->toSecsSinceEpoch()) : QVariant());
    }

    // Opened from the menu nothing waits below, and the frame's rule leads home.
    void _close()
    {
        // The answer can arrive after the operator has moved on, and closing then would disturb
        // the page now on screen.
        if (!Navigator::isShown(page()))
            return;
        if (!Navigator::backFrom(page(), 1))
            Common::gotoHome();
    }

    void _openHistory()
    {
        // Opened without a result callback: the history page hands nothing back here.
        if (Navigator *navigator = Navigator::instance())
            navigator->open(QStringLiteral("/msghistory"));
    }

    QList<SIMPLE_DEVICE> m_devices;
    QList<GROUP> m_groups;
    TextController *m_message = new TextController(this);
    // The period starts at 60 minutes and is sent as text, trimmed but not converted to a number.
    TextController *m_period = new TextController(QStringLiteral("60"), this);
    bool m_immediately = true;
    // Must stay in a form startMoment() can read, since both the picker and the request go through
    // it.
    QString m_startTime = Common::getNow2();

    QWidget *m_body = nullptr;
    MyButton *m_pickDevices = nullptr;
    MyButton *m_pickGroups = nullptr;
    QLabel *m_or = nullptr;
    // Empty braces make both pointers null until the constructor fills them in.
    ChipArea m_deviceChips{};
    ChipArea m_groupChips{};
    QVBoxLayout *m_messageSlot = nullptr;
    MyTextField *m_messageField = nullptr;
    // The hint the present field was made with; _messageField() compares it to notice a change of
    // language.
    QString m_messageHint;
    QLabel *m_startLabel = nullptr;
    QLabel *m_start = nullptr;
    QWidget *m_startBox = nullptr;
    MyTextField *m_periodField = nullptr;
    MyCheckBox *m_immediatelyBox = nullptr;
    QLabel *m_periodLabel = nullptr;
    QLabel *m_minutes = nullptr;
    QLabel *m_notes[2] = {};
    MyButton *m_send = nullptr;
    HyperlinkText *m_history = nullptr;
};

} // namespace

SendMsgPage::SendMsgPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    // The state builds its scroll area as a child of this page, so it is created only after the
    // base class has been set up.
    setPageState(std::make_unique<SendMsgPageState>(this));
}
