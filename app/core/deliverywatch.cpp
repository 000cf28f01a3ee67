#include "deliverywatch.h"

#include "alerts.h"
#include "liveclock.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "session.h"

namespace {

constexpr int maxTries = 3;
constexpr int subjectLength = 40;

QString elided(const QString &text)
{
    const QString flat = QString(text).replace(u'\n', u' ');
    return flat.size() <= subjectLength ? flat : flat.left(subjectLength - 1) + QChar(0x2026);
}

} // namespace

int DeliveryWatch::maxWaitMs = 60'000;

DeliveryWatch &DeliveryWatch::instance()
{
    static DeliveryWatch watch;
    return watch;
}

DeliveryWatch::DeliveryWatch()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DeliveryWatch::_look);
    // The messages belong to the session they were sent in.
    connect(&Session::instance(), &Session::ended, this, &DeliveryWatch::stop);
}

QDateTime DeliveryWatch::Sent::due() const
{
    const QDateTime ended = end.addSecs(graceSeconds);
    return retryAt.isValid() && retryAt > ended ? retryAt : ended;
}

void DeliveryWatch::track(std::optional<qint64> msgid, const QString &text, const QDateTime &end)
{
    if (msgid &&
        std::any_of(m_sent.cbegin(), m_sent.cend(), [&](const Sent &s) { return s.msgid == *msgid; }))
        return;
    Sent sent;
    sent.msgid = msgid.value_or(0);
    sent.text = text;
    sent.end = end;
    sent.userId = Manager::instance().userId;
    m_sent.append(sent);
    if (!msgid)
        _find(text);
    _schedule();
}

void DeliveryWatch::stop()
{
    m_sent.clear();
    m_timer.stop();
    m_session = std::make_unique<QObject>();
}

void DeliveryWatch::_find(const QString &text)
{
    MessageCalls::findNewest(text, m_session.get(), [this, text](const std::optional<MSG_HISTORY> &found) {
        for (qsizetype i = 0; i < m_sent.size(); ++i) {
            if (m_sent.at(i).msgid != 0 || m_sent.at(i).text != text)
                continue;
            if (found)
                m_sent[i].msgid = found->id;
            else
                m_sent.removeAt(i);
            break;
        }
        _schedule();
    });
}

void DeliveryWatch::_schedule()
{
    if (m_sent.isEmpty()) {
        m_timer.stop();
        return;
    }
    const QDateTime now = LiveClock::now();
    qint64 wait = maxWaitMs;
    // A message being asked about or still being found waits for that answer, not for the clock.
    for (const Sent &sent : std::as_const(m_sent)) {
        if (sent.msgid != 0 && !sent.asking)
            wait = std::min(wait, now.msecsTo(sent.due()));
    }
    m_timer.start(int(std::clamp<qint64>(wait, 0, maxWaitMs)));
}

void DeliveryWatch::_look()
{
    const QDateTime now = LiveClock::now();
    const qint64 userId = Manager::instance().userId;
    // Another account's messages are not this one's to report.
    m_sent.removeIf([userId](const Sent &sent) { return sent.userId != userId; });
    for (Sent &sent : m_sent) {
        if (sent.msgid != 0 && !sent.asking && now >= sent.due())
            _check(sent);
    }
    _schedule();
}

void DeliveryWatch::_check(Sent &sent)
{
    sent.asking = true;
    const qint64 msgid = sent.msgid;
    MessageCalls::getMsgHistoryDetail(
        msgid, m_session.get(), [this, msgid](const Answer<QList<MSG_HISTORY_DETAIL>> &rsp) {
            const auto found = std::find_if(m_sent.begin(), m_sent.end(),
                                            [msgid](const Sent &s) { return s.msgid == msgid; });
            if (found == m_sent.end())
                return;
            found->asking = false;
            if (!rsp.value) {
                found->retryAt = LiveClock::now().addSecs(retrySeconds);
                if (++found->tries >= maxTries)
                    _forget(msgid);
                _schedule();
                return;
            }
            const Confirmations figure = Confirmations::of(*rsp.value);
            if (figure.confirmed < figure.total) {
                Alert what;
                what.messageId = msgid;
                what.subject = elided(found->text);
                what.text = Messages::tr(QStringLiteral("unconfirmed_by"))
                                .arg(figure.total - figure.confirmed)
                                .arg(figure.total);
                Alerts::instance().raise(Alert::Kind::Unconfirmed, msgid, what);
            }
            _forget(msgid);
            _schedule();
        });
}

void DeliveryWatch::_forget(qint64 msgid)
{
    m_sent.removeIf([msgid](const Sent &s) { return s.msgid == msgid; });
}
