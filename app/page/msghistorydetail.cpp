#include "msghistorydetail.h"

#include "common.h"
#include "deliverywatch.h"
#include "exportmenu.h"
#include "liveclock.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "msgrecords.h"
#include "toast.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/liverefresh.h"
#include "ui/mybutton.h"
#include "ui/myclickable.h"
#include "ui/mylisttitle.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/rowpanel.h"
#include "ui/scrollarea.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor confirmedGreen{0xFF4CAF50};
// The send page's period: four digits of minutes, an hour to start with.
const QString defaultPeriod = QStringLiteral("60");
constexpr int periodDigits = 4;

QLabel *devicePicture()
{
    auto *picture = new QLabel;
    picture->setPixmap(Pixmaps::tinted(
        Pixmaps::toHeight(QStringLiteral(":/images/device.png"), 24, qApp->devicePixelRatio()),
        Palette::blue));
    return picture;
}

// The opener's word on when the message's period ends, if it gave one.
std::optional<qint64> periodEndOf(const QVariant &argument)
{
    const QVariantMap map = argument.toMap();
    const auto found = map.constFind(QStringLiteral("periodEnd"));
    return found == map.cend() ? std::nullopt : std::optional<qint64>(found->toLongLong());
}

class MsgHistoryDetailPageState : public BasePageWidgetState
{
public:
    explicit MsgHistoryDetailPageState(BasePageWidget *page)
        : BasePageWidgetState(page), m_msgid(request().intVal(QStringLiteral("msgid"))),
          m_msg(request().text(QStringLiteral("msg")).value_or(QString())),
          m_end(periodEndOf(request().argument()))
    {
        setLoadSucess();
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 24, 16, 24);
        column->setSpacing(0);
        column->addWidget(_messageBox());
        column->addSpacing(12);
        m_rowsSlot = new QVBoxLayout;
        m_rowsSlot->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_rowsSlot);
        m_rows = new RowPanel;
        m_rows->hide();
        m_rowsSlot->addWidget(m_rows);
        column->addSpacing(16);
        MyButtonOptions look;
        look.height = 42;
        m_resend = new MyButton(
            QString(), [this] { _askResend(); }, look);
        m_resend->setObjectName(QStringLiteral("resend"));
        m_resend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_resend->hide();
        column->addWidget(m_resend);
        column->addStretch(1);
        scroll->setWidget(content);
        m_body = scroll;
        m_scroll = scroll;
        m_live = new LiveRefresh(page, [this] { _refresh(); });
        m_live->waitWhile([this] { return m_resend->isBusy(); });
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("task_msg_p5"));
        m_copyNote->setText(Messages::tr(QStringLiteral("click2copy")));
        m_rows->setVisible(!m_deliveries.isEmpty());
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            _writeLines(m_lines.at(i), m_deliveries.at(i));
        m_live->retranslate();
        headerActions = {m_live->staleLine()};
        m_resend->setText(Messages::tr(QStringLiteral("resend_unconfirmed")));
        m_resend->setVisible(!_unconfirmedUids().isEmpty());
        body = m_body;
        _addExportAction();
    }

    // The delivery report as the page shows it, for a supervisor.
    void _addExportAction()
    {
        if (!m_export)
            m_export = ExportMenu::button(page(), [this] {
                ExportMenu::show(
                    page(), this,
                    {Messages::tr(QStringLiteral("task_msg_p5")) + u' ' + QString::number(m_msgid),
                     [this] { return CsvExport::deliveries(m_deliveries); },
                     {},
                     {}});
            });
        m_export->setText(Messages::tr(QStringLiteral("export")));
        headerActions.removeAll(m_export);
        headerActions.append(m_export);
    }

    void initState() override
    {
        if (m_msgid > 0)
            return _load();
        // Followed from a send whose answer did not name the message: the newest of its text.
        MessageCalls::findNewest(m_msg, this, [this](const std::optional<MSG_HISTORY> &found) {
            if (!found)
                return;
            m_msgid = found->id;
            m_end = found->endSeconds;
            _load();
        });
    }

private:
    // The labels of one row whose text is written by build rather than when the row is made.
    struct Lines
    {
        QLabel *deliver;
        QLabel *status;
        QLabel *confirmed;
        QLabel *confirmedAt;
    };

    QWidget *_messageBox()
    {
        auto *inside = new QWidget;
        auto *column = new QVBoxLayout(inside);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QLabel *text = plainLabel(m_msg, 14, Palette::darkText);
        text->setObjectName(QStringLiteral("message"));
        text->setWordWrap(true);
        column->addWidget(text);
        // Made without text, as the wording is translated in build.
        m_copyNote = Common::getDescptionTextStyle(QString());
        column->addWidget(m_copyNote);
        MyClickableOptions look;
        look.background = Qt::white;
        look.pressedBackground = Palette::lightGrey;
        look.radii = CornerRadii::all(12);
        look.padding = QMargins(16, 14, 16, 12);
        // The click copies m_msg itself, whatever way the label wraps it.
        auto *box = new MyClickable(
            inside, [this] { Common::setClipboardData(m_msg); }, look);
        box->setObjectName(QStringLiteral("messageBox"));
        return box;
    }

    void _load()
    {
        MessageCalls::getMsgHistoryDetail(
            m_msgid, this, [this](const Answer<QList<MSG_HISTORY_DETAIL>> &rsp) { _onDetail(rsp); });
    }

    void _refresh()
    {
        // The answer after the end is the last figure.
        if (!m_end || !LiveClock::runs(*m_end))
            m_live->stop();
        _load();
    }

    // A refusal, or a list that does not read, leaves the message box alone; once rows are shown a
    // failed refresh keeps them and says how old they are.
    void _onDetail(const Answer<QList<MSG_HISTORY_DETAIL>> &rsp)
    {
        const bool ok = rsp.value.has_value();
        if (ok) {
            m_loaded = true;
            if (rsp.value->size() != m_deliveries.size())
                _replaceRows(*rsp.value);
            m_deliveries = *rsp.value;
        }
        if (m_live->inFlight()) {
            // Before any rows, there is nothing out of date to point at.
            m_live->finished(ok || !m_loaded);
        } else if (m_end && LiveClock::runs(*m_end)) {
            // Only a period known to run is kept current.
            m_live->started();
        }
        setState();
    }

    // Rows are rewritten in place, so the scroll position stays; only a list of another length is
    // drawn anew.
    void _replaceRows(const QList<MSG_HISTORY_DETAIL> &deliveries)
    {
        const int scrolled = m_scroll->verticalScrollBar()->value();
        auto *rows = new RowPanel;
        delete m_rowsSlot->replaceWidget(m_rows, rows);
        m_rows->hide();
        m_rows->deleteLater();
        m_rows = rows;
        m_lines.clear();
        for (const MSG_HISTORY_DETAIL &delivery : deliveries)
            _appendRow(delivery);
        QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
    }

    // Empty when every target confirmed, or when the answer does not name a device to send to.
    QList<qint64> _unconfirmedUids() const
    {
        QList<qint64> uids;
        for (const MSG_HISTORY_DETAIL &delivery : m_deliveries) {
            if (delivery.isConfirmed())
                continue;
            if (delivery.uid <= 0)
                return {};
            uids.append(delivery.uid);
        }
        return uids;
    }

    void _askResend()
    {
        const QList<qint64> uids = _unconfirmedUids();
        if (uids.isEmpty() || m_resend->isBusy())
            return;
        m_period->setText(defaultPeriod);
        Common::ConfirmOptions options;
        options.child = _periodRow();
        options.ext = Messages::tr(QStringLiteral("resend_period"));
        options.destructive = true;
        Common::showConfirmDialog(this, Messages::tr(QStringLiteral("resend_confirm")).arg(uids.size()), 2,
                                  options, [this, uids](std::optional<int> result) {
                                      if (result == 1)
                                          _resend(uids, m_period->text().trimmed());
                                  });
    }

    QWidget *_periodRow()
    {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 0);
        line->addStretch(1);
        line->addWidget(plainLabel(Messages::tr(QStringLiteral("val_period")) + u':', 14, Palette::darkText));
        line->addSpacing(8);
        MyTextFieldOptions look;
        look.controller = m_period;
        look.width = 60;
        look.maxLength = periodDigits;
        look.isNumbericFormat = true;
        look.fillColor = Palette::lightGrey;
        auto *field = new MyTextField(look);
        field->setObjectName(QStringLiteral("resendPeriod"));
        field->setSpokenName(Messages::tr(QStringLiteral("val_period")));
        line->addWidget(field);
        line->addSpacing(8);
        line->addWidget(plainLabel(Messages::tr(QStringLiteral("minutes")), 12, Palette::grey));
        line->addStretch(1);
        return row;
    }

    // The same request as the send page's, to the devices that have not confirmed, from now on.
    void _resend(const QList<qint64> &uids, const QString &period)
    {
        const QString text = m_msg.trimmed();
        MessageCalls::sendText(text, QString(), period, uids, {}, this,
                               m_resend->busyUntil([text, period](const Answer<MessageCalls::SentText> &rsp) {
                                   Toast::show(rsp.msg);
                                   bool ok = false;
                                   const qint64 minutes = period.toLongLong(&ok);
                                   if (rsp.isSuccess() && ok)
                                       DeliveryWatch::instance().track(
                                           rsp.value ? rsp.value->msgid : std::nullopt, text,
                                           LiveClock::now().addSecs(minutes * 60));
                               }));
    }

    // Makes the widgets of one row and remembers its labels in m_lines. Of the texts, the device
    // name alone is set here, since it needs no translation.
    void _appendRow(const MSG_HISTORY_DETAIL &delivery)
    {
        auto *lines = new QWidget;
        auto *column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(2);
        const auto label = [](const char *name, const QColor &color) {
            QLabel *made = plainLabel(QString(), 12, color);
            made->setObjectName(QLatin1String(name));
            return made;
        };
        // Filled by position, so the order here must follow the members of Lines.
        Lines made{label("deliver", Palette::grey), label("status", Palette::grey),
                   label("confirmed", confirmedGreen), label("confirmedAt", Palette::grey)};
        column->addWidget(made.deliver);
        auto *statusLine = new QHBoxLayout;
        statusLine->setSpacing(0);
        statusLine->addWidget(made.status);
        statusLine->addWidget(made.confirmed);
        statusLine->addWidget(made.confirmedAt);
        statusLine->addStretch(1);
        column->addLayout(statusLine);
        m_lines.append(made);

        auto *title = new ElidedLabel(delivery.deviceName, 14, QColor::fromRgba(Manager::clrTitle));
        title->setObjectName(QStringLiteral("title"));
        MyListTitleOptions row;
        row.leading = devicePicture();
        row.wideTitle = true;
        row.subtitle = lines;
        auto *entry = new MyListTitle(title, row);
        // The count is read before the row is added: with two rows present, the new one is named
        // delivery2.
        entry->setObjectName(QStringLiteral("delivery%1").arg(m_rows->rowCount()));
        m_rows->addRow(entry);
    }

    // Writes a row as two lines, "deliver: time" and "status: confirmed @ time", with the words
    // translated. The second line is split over three labels so that the confirmed word can have
    // its own colour; without a confirmation its last two labels are hidden and the status stands
    // alone.
    static void _writeLines(const Lines &lines, const MSG_HISTORY_DETAIL &delivery)
    {
        lines.deliver->setText(Messages::tr(QStringLiteral("deliver")) + QStringLiteral(": ") +
                               delivery.send_time);
        lines.status->setText(Messages::tr(QStringLiteral("status")) + QStringLiteral(": "));
        lines.confirmed->setText(Messages::tr(QStringLiteral("confirmed")));
        lines.confirmedAt->setText(QStringLiteral(" @ ") + delivery.readed_time);
        lines.confirmed->setVisible(delivery.isConfirmed());
        lines.confirmedAt->setVisible(delivery.isConfirmed());
    }

    qint64 m_msgid;
    const QString m_msg;
    std::optional<qint64> m_end; // seconds since 1970; nothing when the opener did not say
    QList<MSG_HISTORY_DETAIL> m_deliveries;
    MyButton *m_export = nullptr;
    QList<Lines> m_lines;
    bool m_loaded = false;
    LiveRefresh *m_live = nullptr;
    TextController *m_period = new TextController(defaultPeriod, this);

    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_copyNote = nullptr;
    QVBoxLayout *m_rowsSlot = nullptr;
    RowPanel *m_rows = nullptr;
    MyButton *m_resend = nullptr;
};

} // namespace

QVariant MsgHistoryDetailPage::periodEnd(qint64 endSeconds)
{
    return QVariantMap{{QStringLiteral("periodEnd"), endSeconds}};
}

MsgHistoryDetailPage::MsgHistoryDetailPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<MsgHistoryDetailPageState>(this));
}
