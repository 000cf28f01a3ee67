#include "batchrun.h"

#include "messages.h"
#include "session.h"

#include <QTimer>

int BatchRun::gapMs = 50;

BatchRun::BatchRun(QList<Item> items, Step step, QObject *parent)
    : QObject(parent), m_items(std::move(items)), m_step(std::move(step))
{
    for (const Item &item : std::as_const(m_items)) {
        if (item.outcome == Outcome::Waiting)
            ++m_total;
    }
    // The re-login handler ends the session before the refused answer reaches this run.
    connect(&Session::instance(), &Session::ended, this, [this] {
        if (!m_running)
            return;
        m_signInEnded = true;
        if (m_inFlight && m_position < m_items.size()) {
            m_items[m_position].outcome = Outcome::Failed;
            m_items[m_position].msg = Messages::tr(QStringLiteral("need_relogin"));
            ++m_answered;
            ++m_position;
        }
        _finish();
    });
}

void BatchRun::start()
{
    if (m_running || m_position > 0)
        return;
    m_running = true;
    _next();
}

void BatchRun::stop()
{
    if (!m_running)
        return;
    m_stopped = true;
    // The request on its way still gets its answer; nothing after it goes out.
    if (!m_inFlight)
        _finish();
}

int BatchRun::count(Outcome outcome) const
{
    int n = 0;
    for (const Item &item : m_items)
        n += item.outcome == outcome ? 1 : 0;
    return n;
}

void BatchRun::_next()
{
    while (m_position < m_items.size() && m_items.at(m_position).outcome != Outcome::Waiting)
        ++m_position;
    if (m_stopped || m_position >= m_items.size()) {
        _finish();
        return;
    }
    m_inFlight = true;
    const qsizetype position = m_position;
    m_step(m_items.at(position), this, [this, position](const Answer<> &rsp) { _onAnswer(position, rsp); });
}

void BatchRun::_onAnswer(qsizetype position, const Answer<> &rsp)
{
    if (!m_running || position != m_position)
        return;
    m_inFlight = false;
    Item &item = m_items[position];
    item.outcome = rsp.isSuccess() ? Outcome::Done : Outcome::Failed;
    item.msg = rsp.msg;
    ++m_answered;
    ++m_position;
    Q_EMIT progressed(m_answered, m_total);
    if (m_stopped) {
        _finish();
        return;
    }
    QTimer::singleShot(gapMs, this, [this] {
        if (m_running)
            _next();
    });
}

void BatchRun::_finish()
{
    if (!m_running)
        return;
    m_running = false;
    m_inFlight = false;
    for (Item &item : m_items) {
        if (item.outcome == Outcome::Waiting)
            item.outcome = Outcome::NotSent;
    }
    Q_EMIT finished();
}

QString BatchRun::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Waiting:
        return Messages::tr(QStringLiteral("batch_waiting"));
    case Outcome::Done:
        return Messages::tr(QStringLiteral("batch_done"));
    case Outcome::Failed:
        return Messages::tr(QStringLiteral("batch_failed"));
    case Outcome::NotSent:
        return Messages::tr(QStringLiteral("batch_not_sent"));
    case Outcome::LeftOut:
        return Messages::tr(QStringLiteral("batch_left_out"));
    }
    return {};
}

QString BatchRun::report() const
{
    // A tab or line break inside a name would shift the columns of the pasted table.
    const auto cell = [](QString text) {
        return text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    };
    QString text;
    for (const Item &item : m_items) {
        text += cell(item.name) + u'\t' + cell(item.detail) + u'\t' + outcomeText(item.outcome) + u'\t' +
                cell(item.msg) + u'\n';
    }
    return text;
}
