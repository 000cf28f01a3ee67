#include "alerts.h"

Alert::Family Alert::familyOf(Kind kind)
{
    switch (kind) {
    case Kind::WentOffline:
    case Kind::CameBack:
        return Family::Presence;
    case Kind::FixStale:
        return Family::FixAge;
    case Kind::Unconfirmed:
        return Family::Delivery;
    case Kind::WatchEnded:
        return Family::Watch;
    }
    return Family::Watch;
}

Alerts &Alerts::instance()
{
    static Alerts alerts;
    return alerts;
}

Alerts::Raised Alerts::raise(Alert::Kind kind, qint64 subjectKey, const Alert &what)
{
    const QDateTime at = what.last.isValid() ? what.last : QDateTime::currentDateTime();
    const QPair<int, qint64> key{int(Alert::familyOf(kind)), subjectKey};
    if (const auto open = m_open.constFind(key); open != m_open.cend()) {
        const int row = rowOf(*open);
        Alert &entry = m_entries[row];
        entry.kind = kind;
        entry.text = what.text;
        if (!what.subject.isEmpty())
            entry.subject = what.subject;
        entry.last = at;
        ++entry.count;
        Q_EMIT changed(row);
        return {entry.id, false};
    }
    Alert entry = what;
    entry.id = m_nextId++;
    entry.kind = kind;
    entry.first = what.first.isValid() ? what.first : at;
    entry.last = at;
    entry.count = 1;
    entry.acknowledged = false;
    const int row = int(m_entries.size());
    m_entries.append(entry);
    m_rowById.insert(entry.id, row);
    m_open.insert(key, entry.id);
    m_keyOf.insert(entry.id, key);
    ++m_unacknowledged;
    Q_EMIT added(row);
    Q_EMIT unacknowledgedChanged(m_unacknowledged);
    return {entry.id, true};
}

const Alert *Alerts::find(quint64 id) const
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_entries.at(row);
}

int Alerts::rowOf(quint64 id) const
{
    return m_rowById.value(id, -1);
}

void Alerts::acknowledge(quint64 id)
{
    const int row = rowOf(id);
    if (row < 0 || m_entries.at(row).acknowledged)
        return;
    Alert &entry = m_entries[row];
    entry.acknowledged = true;
    m_open.remove(m_keyOf.take(id));
    --m_unacknowledged;
    Q_EMIT changed(row);
    Q_EMIT unacknowledgedChanged(m_unacknowledged);
}

void Alerts::acknowledgeAll()
{
    if (m_unacknowledged == 0)
        return;
    for (int row = 0; row < m_entries.size(); ++row) {
        if (!m_entries.at(row).acknowledged) {
            m_entries[row].acknowledged = true;
            Q_EMIT changed(row);
        }
    }
    m_open.clear();
    m_keyOf.clear();
    m_unacknowledged = 0;
    Q_EMIT unacknowledgedChanged(0);
}

void Alerts::clear()
{
    m_entries.clear();
    m_rowById.clear();
    m_open.clear();
    m_keyOf.clear();
    const bool hadOpen = m_unacknowledged > 0;
    m_unacknowledged = 0;
    Q_EMIT cleared();
    if (hadOpen)
        Q_EMIT unacknowledgedChanged(0);
}
