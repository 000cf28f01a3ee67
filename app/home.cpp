/*
 * Shows the account's device and group counts on two cards, and the share of devices online as a
 * pie chart. The widgets are made once in the state's constructor; build() only refills them from
 * the count fields. _checkState() asks for the numbers, first from initState() and later whenever
 * LiveRefresh calls it, stores an answer that differs and calls setState(). A failed answer leaves
 * the fields and the chart untouched.
 */
#include "home.h"

#include "accountcalls.h"
#include "common.h"
#include "manager.h"
#include "messages.h"
#include "ui/labels.h"
#include "ui/liverefresh.h"
#include "ui/piechart.h"
#include "ui/roundedpanel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The dashboard's backdrop: a horizontal gradient over the whole body.
class GradientBody : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, QColor(0xFFFAFEFF));
        gradient.setColorAt(1, QColor(0xFFC9EEEE));
        // The panel's lower corners are round; the header covers the upper edge.
        const QPainterPath clip = roundedPath(rect(), CornerRadii::bottom(12));
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(clip, gradient);
    }
};

QLabel *label(int size, const QColor &color, QWidget *parent)
{
    QLabel *l = plainLabel(QString(), size, color, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

class HomePageState : public BasePageWidgetState
{
public:
    explicit HomePageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        showBack = false;
        m_body = new GradientBody(page);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(32, 64, 32, 12);
        column->setSpacing(0);
        auto *cards = new QHBoxLayout;
        cards->setSpacing(32);
        // Takes the label pointers by reference, so that each call fills a pair of member fields
        // which build() later writes to. The equal stretch of 1 gives both cards the same share of
        // the width.
        const auto card = [this, cards](QLabel *&caption, QLabel *&count, const QColor &color,
                                        const char *name) {
            auto *panel = new RoundedPanel(Qt::white, CornerRadii::all(12), m_body);
            panel->setObjectName(QString::fromLatin1(name));
            auto *shadow = new QGraphicsDropShadowEffect(panel);
            shadow->setBlurRadius(8);
            shadow->setOffset(0, 1);
            shadow->setColor(QColor(0, 0, 0, 40));
            panel->setGraphicsEffect(shadow);
            auto *stack = new QVBoxLayout(panel);
            stack->setContentsMargins(16, 20, 16, 20);
            stack->setSpacing(12);
            caption = label(24, color, panel);
            count = label(16, QColor(0, 0, 0, 115), panel);
            count->setObjectName(QStringLiteral("count"));
            stack->addWidget(caption);
            stack->addWidget(count);
            cards->addWidget(panel, 1);
        };
        card(m_deviceCaption, m_deviceCount, QColor(0xFF7E57C2), "deviceCard");
        card(m_groupCaption, m_groupCount, QColor(0xFFFF80AB), "groupCard");
        column->addLayout(cards);
        column->addSpacing(64);
        m_chart = new PieChart(m_body);
        m_chart->setObjectName(QStringLiteral("chart"));
        column->addWidget(m_chart, 1);
        column->addStretch(0);
        setLoadSucess();
        // Must exist before the first build(), which uses it without a test. Its callback is the
        // same request that initState() makes.
        m_live = new LiveRefresh(page, [this] { _checkState(); });
    }

    int deviceCount = 0;
    int groupCount = 0;
    int onlineCount = 0;
    QList<ChartData> chartPoints;

protected:
    // Sets every fixed text again, not just the numbers, so a rebuild after a change of language
    // brings the captions up to date.
    void build() override
    {
        showBack = false;
        title = Messages::tr(QStringLiteral("homepage"));
        m_deviceCaption->setText(Messages::tr(QStringLiteral("dev_count")));
        m_groupCaption->setText(Messages::tr(QStringLiteral("group_count")));
        m_deviceCount->setText(QString::number(deviceCount));
        m_groupCount->setText(QString::number(groupCount));
        m_chart->setTitle(Messages::tr(QStringLiteral("dev_online")));
        // Without devices there are no slices to draw, so the chart is hidden rather than left
        // empty.
        m_chart->setVisible(deviceCount >= 1);
        m_live->retranslate();
        headerActions = {m_live->staleLine()};
        body = m_body;
    }

    void initState() override
    {
        Common::delayRun(this, [this] { _checkState(); });
    }

private:
    void _checkState()
    {
        AccountCalls::getStateInfo(this, [this](const Answer<AccountCalls::StateInfo> &rsp) {
            // The first answer, good or not, starts the refresh; a failed one keeps what shows.
            const bool first = !std::exchange(m_answered, true);
            // The first request comes from initState() and not from the refresh, so finished() is
            // told only of the answers after it.
            if (!first)
                m_live->finished(rsp.value.has_value());
            // Stands before the test for a missing value: a failed request must also lead to the
            // next one, or a single failure would end the refreshing.
            m_live->started();
            if (!rsp.value)
                return;
            const int devices = int(rsp.value->dcount);
            const int groups = int(rsp.value->gcount);
            const int onlineNow = int(rsp.value->online);
            // The slices sweep in afresh when set: a refresh that changed nothing leaves them still.
            if (m_counted && devices == deviceCount && groups == groupCount && onlineNow == onlineCount)
                return;
            m_counted = true;
            deviceCount = devices;
            groupCount = groups;
            onlineCount = onlineNow;
            // Emptied first, so that an account whose last device has gone ends with no slices.
            // The test below also keeps the division from meeting a count of zero.
            chartPoints.clear();
            if (deviceCount > 0) {
                // The conversion to double comes before the division, as whole numbers would give
                // 0 for every share below one. With 3 of 4 devices online this is 75, and the
                // other slice gets 100 - 75 = 25.
                const double online = double(onlineCount) / deviceCount * 100;
                chartPoints.append(
                    {Messages::tr(QStringLiteral("online")) + u' ' + QString::number(onlineCount), online,
                     QColor(0xFF81C784)});
                chartPoints.append({Messages::tr(QStringLiteral("offline")) + u' ' +
                                        QString::number(deviceCount - onlineCount),
                                    100 - online, QColor(0xFF64B5F6)});
            }
            m_chart->setPoints(chartPoints);
            // Comes last, when the counts and the chart's points already agree, as build() reads
            // the count fields.
            setState();
        });
    }

    QWidget *m_body;
    LiveRefresh *m_live;
    // Set by the first answer even if it failed, unlike m_counted, which needs a value.
    bool m_answered = false;
    // Tells a real answer of zeros from no answer yet. The count fields start at 0, so without it
    // an account with no devices and no groups would look unchanged and its first answer would be
    // skipped.
    bool m_counted = false;
    QLabel *m_deviceCaption = nullptr;
    QLabel *m_deviceCount = nullptr;
    QLabel *m_groupCaption = nullptr;
    QLabel *m_groupCount = nullptr;
    PieChart *m_chart;
};

} // namespace

HomePage::HomePage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    // The base class is complete by now, so the state can already use the page as the parent of
    // its widgets. The page takes ownership of the state.
    setPageState(std::make_unique<HomePageState>(this));
}
