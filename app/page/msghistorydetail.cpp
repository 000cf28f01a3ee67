#include "msghistorydetail.h"

#include "common.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "msgrecords.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/myclickable.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/rowpanel.h"
#include "ui/scrollarea.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor confirmedGreen{0xFF4CAF50};

QLabel *devicePicture()
{
    auto *picture = new QLabel;
    picture->setPixmap(Pixmaps::tinted(
        Pixmaps::toHeight(QStringLiteral(":/images/device.png"), 24, qApp->devicePixelRatio()),
        Palette::blue));
    return picture;
}

class MsgHistoryDetailPageState : public BasePageWidgetState
{
public:
    explicit MsgHistoryDetailPageState(BasePageWidget *page)
        : BasePageWidgetState(page), m_msgid(request().intVal(QStringLiteral("msgid"))),
          m_msg(request().text(QStringLiteral("msg")).value_or(QString()))
    {
        setLoadSucess();
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 24, 16, 24);
        column->setSpacing(0);
        column->addWidget(_messageBox());
        column->addSpacing(12);
        m_rows = new RowPanel;
        m_rows->hide();
        column->addWidget(m_rows);
        column->addStretch(1);
        scroll->setWidget(content);
        m_body = scroll;
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("task_msg_p5"));
        m_copyNote->setText(Messages::tr(QStringLiteral("click2copy")));
        m_rows->setVisible(!m_deliveries.isEmpty());
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            _writeLines(m_lines.at(i), m_deliveries.at(i));
        body = m_body;
    }

    void initState() override
    {
        MessageCalls::getMsgHistoryDetail(
            m_msgid, this, [this](const Answer<QList<MSG_HISTORY_DETAIL>> &rsp) { _onDetail(rsp); });
    }

private:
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
        m_copyNote = Common::getDescptionTextStyle(QString());
        column->addWidget(m_copyNote);
        MyClickableOptions look;
        look.background = Qt::white;
        look.pressedBackground = Palette::lightGrey;
        look.radii = CornerRadii::all(12);
        look.padding = QMargins(16, 14, 16, 12);
        auto *box = new MyClickable(
            inside, [this] { Common::setClipboardData(m_msg); }, look);
        box->setObjectName(QStringLiteral("messageBox"));
        return box;
    }

    // A refusal, or a list that does not read, leaves the message box alone.
    void _onDetail(const Answer<QList<MSG_HISTORY_DETAIL>> &rsp)
    {
        if (!rsp.value)
            return;
        for (const MSG_HISTORY_DETAIL &delivery : *rsp.value)
            _appendRow(delivery);
        m_deliveries.append(*rsp.value);
        setState();
    }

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
        entry->setObjectName(QStringLiteral("delivery%1").arg(m_rows->rowCount()));
        m_rows->addRow(entry);
    }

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

    const qint64 m_msgid;
    const QString m_msg;
    QList<MSG_HISTORY_DETAIL> m_deliveries;
    QList<Lines> m_lines;

    QWidget *m_body = nullptr;
    QLabel *m_copyNote = nullptr;
    RowPanel *m_rows = nullptr;
};

} // namespace

MsgHistoryDetailPage::MsgHistoryDetailPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<MsgHistoryDetailPageState>(this));
}
