/*
 * Serves talks to a view through a list of shown rows, each holding an index into the full talk
 * list. Filtering rebuilds only that list, so talk indexes, and with them the playing mark, stay
 * valid while row numbers change. Both setTalks() and setFilter() fill it in ascending order,
 * which the binary searches in rowOfTalk() and nextShownAfter() depend on.
 */
#include "talklistmodel.h"

#include <algorithm>
#include <numeric>

TalkListModel::TalkListModel(QObject *parent) : QAbstractListModel(parent) {}

int TalkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TalkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const qsizetype at = m_rows.at(index.row());
    const Talk &talk = m_talks.at(at);
    // A uid with no speaker entry gives an empty name and an invalid colour.
    const Speaker speaker = m_speakers.value(talk.uid);
    switch (role) {
    case Qt::DisplayRole:
        return speaker.name;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return QStringLiteral("%1, %2, %3").arg(speaker.name, talk.startText(), talk.lengthText());
    case StartRole:
        return talk.startText();
    case LengthRole:
        return talk.lengthText();
    case ColourRole:
        return speaker.colour;
    case PlayingRole:
        return m_playing == at;
    default:
        return {};
    }
}

void TalkListModel::setTalks(QList<Talk> talks, QHash<quint32, Speaker> speakers)
{
    beginResetModel();
    m_talks = std::move(talks);
    m_speakers = std::move(speakers);
    m_filter.reset();
    m_playing.reset();
    m_rows.resize(m_talks.size());
    std::iota(m_rows.begin(), m_rows.end(), qsizetype(0));
    endResetModel();
}

void TalkListModel::setFilter(std::optional<quint32> uid)
{
    beginResetModel();
    m_filter = uid;
    m_rows.clear();
    for (qsizetype i = 0; i < m_talks.size(); ++i) {
        // With talks by uids 7, 9 and 7, a filter of 7 leaves rows 0 and 1 holding talks 0 and 2.
        if (!uid || m_talks.at(i).uid == *uid)
            m_rows.append(i);
    }
    endResetModel();
}

void TalkListModel::setPlaying(std::optional<qsizetype> talk)
{
    if (talk == m_playing)
        return;
    const std::optional<qsizetype> was = std::exchange(m_playing, talk);
    changedTalk(was);
    changedTalk(talk);
}

void TalkListModel::changedTalk(std::optional<qsizetype> talk)
{
    if (const std::optional<int> row = talk ? rowOfTalk(*talk) : std::nullopt) {
        const QModelIndex changed = index(*row);
        Q_EMIT dataChanged(changed, changed, {PlayingRole});
    }
}

std::optional<int> TalkListModel::rowOfTalk(qsizetype talk) const
{
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), talk);
    // The search stops at the first row not below the talk, so a filtered-out talk shows as a
    // mismatch: talk 1 in rows {0, 2} stops at 2.
    if (found == m_rows.cend() || *found != talk)
        return std::nullopt;
    return int(found - m_rows.cbegin());
}

std::optional<qsizetype> TalkListModel::nextShownAfter(qsizetype block) const
{
    // Rows ascend by talk, and talks by first block.
    const auto found =
        std::upper_bound(m_rows.cbegin(), m_rows.cend(), block,
                         [this](qsizetype b, qsizetype at) { return b < m_talks.at(at).firstBlock; });
    // Strictly after: with first blocks 0, 40 and 90 and no filter, block 40 gives talk 2 and
    // block 90 gives nothing.
    if (found == m_rows.cend())
        return std::nullopt;
    return *found;
}
