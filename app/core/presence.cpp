#include "presence.h"

Presence &Presence::instance()
{
    static Presence presence;
    return presence;
}

void Presence::observe(qint64 uid, bool online, const QDateTime &at)
{
    auto found = m_states.find(uid);
    if (found == m_states.end()) {
        m_states.insert(uid, State{online, at, std::nullopt});
        Q_EMIT changed(uid, online);
        return;
    }
    State &state = *found;
    if (at < state.seenAt)
        return;
    state.seenAt = at;
    if (state.online == online)
        return;
    state.online = online;
    state.offlineSince = online ? std::nullopt : std::optional<QDateTime>(at);
    Q_EMIT changed(uid, online);
}

void Presence::forget(qint64 uid)
{
    m_states.remove(uid);
}

std::optional<Presence::State> Presence::state(qint64 uid) const
{
    const auto found = m_states.constFind(uid);
    if (found == m_states.cend())
        return std::nullopt;
    return *found;
}

void Presence::clear()
{
    m_states.clear();
    Q_EMIT cleared();
}
