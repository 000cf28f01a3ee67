#include "msghistory.h"
#include "msghistorydetail.h"

#include "common.h"
#include "liveclock.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "msgrecords.h"
#include "navigator.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/liverefresh.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/rowpanel.h"
#include "ui/scrollarea.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor allConfirmedGreen{0xFF4CAF50};
// Rows passed by while scrolling are not fetched: the rows on screen are looked at once it rests.
constexpr int settleMs = 150;

// Calls back when the watched widget is shown or resized: which rows are on screen may change.
class ShownWatcher : public QObject
{
public:
    ShownWatcher(QWidget *watched, std::function<void()> changed)
        : QObject(watched), m_changed(std::move(changed))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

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
        m_scroll = scroll;

        m_settle.setSingleShot(true);
        QObject::connect(&m_settle, &QTimer::timeout, page, [this] { _fetchShown(false); });
        const auto moved = [this] { m_settle.start(settleMs); };
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, page, moved);
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, page, moved);
        new ShownWatcher(scroll->viewport(), moved);
        m_live = new LiveRefresh(page, [this] {
            _fetchShown(true);
            _endPassIfDone();
        });
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("history_msg"));
        m_empty->setVisible(m_entries.isEmpty());
        m_rows->setVisible(!m_entries.isEmpty());
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            _writeLines(m_lines.at(i), m_entries.at(i));
            _writeFigure(m_lines.at(i), m_entries.at(i).id);
        }
        m_nextLabel->setText(Messages::tr(QStringLiteral("next_page")));
        m_next->setVisible(m_more);
        headerActions = {m_live->staleLine()};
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
        QLabel *confirmations;
        QWidget *row;
    };

    // What the history knows of one message's confirmations.
    struct Figure
    {
        std::optional<Confirmations> shown;
        bool final = false; // fetched after the period ended: it cannot change any more
        bool asking = false;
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
        m_settle.start(settleMs);
        m_page = rsp.value->page;
        m_pageIdx = rsp.value->pageIdx;
        // "page" - 1 would overflow for the smallest integer.
        m_more = m_pageIdx < m_page && m_pageIdx + 1 < m_page;
        m_live->started();
        setState();
    }

    // Pressed again before the page arrives, it would list that page twice.
    void _nextPage()
    {
        if (m_loading)
            return;
        // Counts on from the index the service last reported, not from the one last asked for.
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
        Lines made{line("created"), line("start"),         line("period"),
                   line("end"),     line("confirmations"), nullptr};
        made.confirmations->hide();

        auto *title = new ElidedLabel(entry.msg, 14, QColor::fromRgba(Manager::clrTitle));
        title->setObjectName(QStringLiteral("title"));
        MyListTitleOptions row;
        row.wideTitle = true;
        row.subtitle = lines;
        row.rightTitle = Common::getRightArrow();
        row.pressedBackground = Palette::lightGrey;
        row.action = [this, id = entry.id, msg = entry.msg, end = entry.endSeconds] {
            _openDetail(id, msg, end);
        };
        auto *shown = new MyListTitle(title, row);
        shown->setObjectName(QStringLiteral("entry%1").arg(m_rows->rowCount()));
        m_rows->addRow(shown);
        made.row = shown;
        m_lines.append(made);
    }

    void _writeFigure(const Lines &lines, qint64 id) const
    {
        const auto found = m_figures.constFind(id);
        if (found == m_figures.cend() || !found->shown) {
            lines.confirmations->hide();
            return;
        }
        const Confirmations &c = *found->shown;
        lines.confirmations->setText(
            Messages::tr(QStringLiteral("confirmed_n_of_m")).arg(c.confirmed).arg(c.total));
        QPalette palette = lines.confirmations->palette();
        palette.setColor(QPalette::WindowText,
                         c.total > 0 && c.confirmed == c.total ? allConfirmedGreen : Palette::grey);
        lines.confirmations->setPalette(palette);
        lines.confirmations->show();
    }

    bool _onScreen(const QWidget *row) const
    {
        if (!row->isVisible() || !m_scroll->viewport()->isVisible())
            return false;
        const QRect at(row->mapTo(m_scroll->viewport(), QPoint()), row->size());
        return at.intersects(m_scroll->viewport()->rect());
    }

    // The rows on screen: each message once it is seen, and again on a refresh while its period
    // runs; one request per message at a time.
    void _fetchShown(bool refresh)
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (!_onScreen(m_lines.at(i).row))
                continue;
            const MSG_HISTORY &entry = m_entries.at(i);
            Figure &figure = m_figures[entry.id];
            if (figure.asking || figure.final || (figure.shown && !refresh))
                continue;
            _fetchFigure(entry);
        }
    }

    void _fetchFigure(const MSG_HISTORY &entry)
    {
        const qint64 id = entry.id;
        m_figures[id].asking = true;
        const bool ended = !LiveClock::runs(entry.endSeconds);
        MessageCalls::getMsgHistoryDetail(id, this,
                                          [this, id, ended](const Answer<QList<MSG_HISTORY_DETAIL>> &rsp) {
                                              Figure &figure = m_figures[id];
                                              figure.asking = false;
                                              _endPassIfDone();
                                              // A failed fetch keeps the figure shown; the next refresh or
                                              // look tries again.
                                              if (!rsp.value)
                                                  return;
                                              figure.shown = Confirmations::of(*rsp.value);
                                              figure.final = ended;
                                              for (qsizetype i = 0; i < m_entries.size(); ++i) {
                                                  if (m_entries.at(i).id == id)
                                                      _writeFigure(m_lines.at(i), id);
                                              }
                                          });
    }

    // A pass ends once no figure is being asked, so the next one skips no row still on its way. A
    // failed figure keeps the one shown: the history has no "as of" line.
    void _endPassIfDone()
    {
        if (!m_live->inFlight())
            return;
        for (const Figure &figure : std::as_const(m_figures)) {
            if (figure.asking)
                return;
        }
        m_live->finished(true);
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

    void _openDetail(qint64 id, const QString &msg, qint64 endSeconds)
    {
        if (Navigator *navigator = Navigator::instance())
            navigator->open(QStringLiteral("/msghistorydetail"),
                            {{QStringLiteral("msgid"), QString::number(id)}, {QStringLiteral("msg"), msg}},
                            MsgHistoryDetailPage::periodEnd(endSeconds));
    }

    QList<MSG_HISTORY> m_entries;
    QList<Lines> m_lines;
    QHash<qint64, Figure> m_figures;
    QTimer m_settle;
    LiveRefresh *m_live = nullptr;
    // The index of the page last received; it stays as it was when an answer is refused or does
    // not read.
    qint64 m_pageIdx = 0;
    qint64 m_page = 0;
    bool m_more = false;
    bool m_loading = false;

    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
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
