#pragma once

#include "recording.h"

#include <QList>
#include <QString>

#include <optional>

// One speaker's turn in a recording: a run of consecutive blocks of one uid whose times follow on
// without a pause.
struct Talk
{
    quint32 uid = 0;
    qsizetype firstBlock = 0;
    qsizetype blockCount = 0;
    // Seconds since 1970, UTC: the time of the talk's first block.
    quint32 startTime = 0;

    qsizetype endBlock() const { return firstBlock + blockCount; }
    // Where the talk starts in the AMR stream, and the audio it holds.
    qint64 startMs() const { return qint64(firstBlock) * Recording::blockMs; }
    qint64 lengthMs() const { return qint64(blockCount) * Recording::blockMs; }
    // "HH:mm:ss" of its start in local time.
    QString startText() const;
    // Minutes ":" seconds, at least one second: "0:07", "12:30".
    QString lengthText() const;

    friend bool operator==(const Talk &, const Talk &) = default;
};

namespace Talks {

// Block times are whole seconds and five blocks share one, so a talk's own blocks step by 0 or 1 s.
// A press released and pressed again within a breath stays one talk; a longer silence, or another
// speaker, starts the next.
inline constexpr quint32 maxGapSeconds = 3;

// The blocks' talks in order, in one pass. Time going backwards starts a new talk.
QList<Talk> group(const QList<AMR_BLOCK> &blocks);

// The talk that holds a block, by binary search over talks in order; nothing outside the blocks.
std::optional<qsizetype> indexOfBlock(const QList<Talk> &talks, qsizetype block);

// Each speaker once, in the order they first talk.
QList<quint32> speakersOf(const QList<Talk> &talks);

} // namespace Talks
