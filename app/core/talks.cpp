/*
 * Cuts a recording's blocks into talks and answers lookups on the result. group yields talks in
 * block order, without gaps or overlaps, and indexOfBlock needs that order for its search.
 */
#include "talks.h"

#include "common.h"

#include <QSet>

#include <algorithm>

QString Talk::startText() const
{
    // Widened before multiplying: present-day seconds times 1000 do not fit in 32 bits.
    return Common::getTime2(qint64(startTime) * 1000);
}

QString Talk::lengthText() const
{
    // A part second counts as one, so a short talk never reads as nothing.
    const qint64 seconds = qMax<qint64>(1, (lengthMs() + 999) / 1000);
    // 7200 ms round up to 8 s and read "0:08"; minutes are not carried into hours, so an hour
    // reads "60:00".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QList<Talk> Talks::group(const QList<AMR_BLOCK> &blocks)
{
    QList<Talk> talks;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const AMR_BLOCK &block = blocks.at(i);
        if (!talks.isEmpty()) {
            const AMR_BLOCK &previous = blocks.at(i - 1);
            // The gap runs from the previous block, not from the talk's start: times 10, 13 and 17
            // of one uid give two talks.
            const bool followsOn = block.uid == previous.uid && block.time >= previous.time &&
                                   block.time - previous.time <= maxGapSeconds;
            if (followsOn) {
                ++talks.last().blockCount;
                continue;
            }
        }
        talks.append({block.uid, i, 1, block.time});
    }
    return talks;
}

std::optional<qsizetype> Talks::indexOfBlock(const QList<Talk> &talks, qsizetype block)
{
    const auto after = std::upper_bound(talks.cbegin(), talks.cend(), block,
                                        [](qsizetype b, const Talk &talk) { return b < talk.firstBlock; });
    if (after == talks.cbegin())
        return std::nullopt;
    // With talks starting at blocks 0, 4 and 9, block 6 finds the one at 9 as the first to start
    // later, so only the one at 4 can hold it.
    const auto found = std::prev(after);
    if (block >= found->endBlock())
        return std::nullopt;
    return found - talks.cbegin();
}

QList<quint32> Talks::speakersOf(const QList<Talk> &talks)
{
    QList<quint32> speakers;
    QSet<quint32> seen;
    for (const Talk &talk : talks) {
        if (!seen.contains(talk.uid)) {
            seen.insert(talk.uid);
            speakers.append(talk.uid);
        }
    }
    return speakers;
}
