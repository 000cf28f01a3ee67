#include "msghistory.h"

#include "common.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "msgrecords.h"
#include "navigator.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/rowpanel.h"
#include "ui/scrollarea.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

class MsgHistoryPageState : public BasePageWidgetState
{
public:
    explicit MsgHistoryPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 24, 16, 24);
        column->setSpacing(0);
        // The same English word in every language.
        m_empty = plainLabel(QStringLiteral("Empty"), 12, Palette::secondaryText);
        m_empty->setObjectName(QStringLiteral("empty"));
        column->addWidget(m_empty);
        m_rows = new RowPanel;
        m_rows->hide();
        column->addWidget(m_rows);
        column->addSpacing(12);

        m_nextLabel = plainLabel(QString(), 14, QColor::fromRgba(Manager::clrTitle));
        m_nextLabel->setAlignment(Qt::AlignCenter);
        MyListTitleOptions next;
        next.wideTitle = true;
        next.background = Qt::white;
        next.pressedBackground = Palette::lightGrey;
        next.radii = CornerRadii::all(12);
        next.action = [this] { _nextPage(); };
        m_next = new MyListTitle(m_nextLabel, next);
        m_next->setObjectName(QStringLiteral("nextPage"));
        m_next->hide();
        column->addWidget(m_next);
        column->addStretch(1);
        scroll->setWidget(content);
        m_body = scroll;
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("history_msg"));
        m_empty->setVisible(m_entries.isEmpty());
        m_rows->setVisible(!m_entries.isEmpty());
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            _writeLines(m_lines.at(i), m_entries.at(i));
        m_nextLabel->setText(Messages::tr(QStringLiteral("next_page")));
        m_next->setVisible(m_more);
        body = m_body;
    }

    void initState() override { _getMsgHistory(0); }

private:
    struct Lines
    {
        QLabel *created;
        QLabel *start;
        QLabel *period;
        QLabel *end;
    };

    void _getMsgHistory(qint64 pageIdx)
    {
        m_loading = true;
        MessageCalls::getMsgHistory(
            pageIdx, this, [this](const Answer<MessageCalls::MessagePage> &rsp) { _onMsgHistory(rsp); });
    }

    // A refusal, or a list that does not read, leaves the page as it was.
    void _onMsgHistory(const Answer<MessageCalls::MessagePage> &rsp)
    {
        m_loading = false;
        if (!rsp.value)
            return;
        for (const MSG_HISTORY &entry : rsp.value->entries)
            _appendRow(entry);
        m_entries.append(rsp.value->entries);
        m_page = rsp.value->page;
        m_pageIdx = rsp.value->pageIdx;
        // "page" - 1 would overflow for the smallest integer.
        m_more = m_pageIdx < m_page && m_pageIdx + 1 < m_page;
        setState();
    }

    // Pressed again before the page arrives, it would list that page twice.
    void _nextPage()
    {
        if (m_loading)
            return;
        _getMsgHistory(m_pageIdx + 1);
    }

    void _appendRow(const MSG_HISTORY &entry)
    {
        auto *lines = new QWidget;
        auto *column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(2);
        const auto line = [&](const char *name) {
            QLabel *label = plainLabel(QString(), 12, Palette::grey);
            label->setObjectName(QLatin1String(name));
            column->addWidget(label);
            return label;
        };
        m_lines.append({line("created"), line("start"), line("period"), line("end")});

        auto *title = new ElidedLabel(entry.msg, 14, QColor::fromRgba(Manager::clrTitle));
        title->setObjectName(QStringLiteral("title"));
        MyListTitleOptions row;
        row.wideTitle = true;
        row.subtitle = lines;
        row.rightTitle = Common::getRightArrow();
        row.pressedBackground = Palette::lightGrey;
        row.action = [this, id = entry.id, msg = entry.msg] { _openDetail(id, msg); };
        auto *made = new MyListTitle(title, row);
        made->setObjectName(QStringLiteral("entry%1").arg(m_rows->rowCount()));
        m_rows->addRow(made);
    }

    void _writeLines(const Lines &lines, const MSG_HISTORY &entry) const
    {
        const auto labelled = [](const char *key, const QString &value) {
            return Messages::tr(QLatin1String(key)) + QStringLiteral(": ") + value;
        };
        lines.created->setText(labelled("create_time", entry.insert_time));
        lines.start->setText(labelled("start_time", entry.start_time));
        // " minutes" reads the same in every language here.
        lines.period->setText(labelled("val_period", QString::number(entry.period)) +
                              QStringLiteral(" minutes"));
        lines.end->setText(labelled("end_time", entry.end_time));
    }

    void _openDetail(qint64 id, const QString &msg)
    {
        if (Navigator *navigator = Navigator::instance())
            navigator->open(QStringLiteral("/msghistorydetail"),
                            {{QStringLiteral("msgid"), QString::number(id)}, {QStringLiteral("msg"), msg}});
    }

    QList<MSG_HISTORY> m_entries;
    QList<Lines> m_lines;
    qint64 m_pageIdx = 0;
    qint64 m_page = 0;
    bool m_more = false;
    bool m_loading = false;

    QWidget *m_body = nullptr;
    QLabel *m_empty = nullptr;
    RowPanel *m_rows = nullptr;
    MyListTitle *m_next = nullptr;
    QLabel *m_nextLabel = nullptr;
};

} // namespace

MsgHistoryPage::MsgHistoryPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<MsgHistoryPageState>(this));
}
