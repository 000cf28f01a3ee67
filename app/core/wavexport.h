#pragma once

#include "recording.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <stop_token>

// A recording's audio as a WAV file that any player or editor opens: 16-bit mono PCM at 8 kHz,
// 1,600 samples per 200 ms block. Runs on a worker thread; decodes on as many threads as the
// machine has, so an hour takes about a second.
namespace WavExport {

inline constexpr int sampleRate = 8000;
inline constexpr qsizetype samplesPerBlock = 1600;
inline constexpr qint64 headerBytes = 44;

// The file's size for a number of blocks.
constexpr qint64 fileBytes(qsizetype blocks)
{
    return headerBytes + qint64(blocks) * samplesPerBlock * 2;
}

// The 44-byte RIFF header of a file holding the number of blocks.
QByteArray header(qsizetype blocks);

// Whether a block's 130 bytes are ten AMR-NB frames, read from the frames' headers (each gives its
// mode and so its size). A frame of a type AMR-NB does not use, or frames that do not fill the
// block exactly, make it invalid: it is then exported as silence.
bool blockIsValid(QByteArrayView audio);

struct Options
{
    // On the writing thread after each step of a few hundred blocks: blocks written, of all.
    std::function<void(qsizetype done, qsizetype total)> progress;
    // Checked between blocks; a stop leaves the output part-written.
    std::stop_token stop;
    // Decoders at work at once; 0: one per processor. The output is the same for any number.
    int threads = 0;
};

struct Result
{
    enum Outcome
    {
        written,
        cancelled,
        failed
    };
    Outcome outcome = written;
    QString error; // why it failed
};

// Blocks [firstBlock, firstBlock + blockCount) of the recording, cut to those it has, as a WAV
// file written to out from where it stands.
Result write(const Recording &recording, qsizetype firstBlock, qsizetype blockCount, QIODevice &out,
             const Options &options = {});

// The same as a file at path that appears only whole: a stop or a failure leaves nothing there,
// and an earlier file of that name as it was.
Result save(const Recording &recording, qsizetype firstBlock, qsizetype blockCount, const QString &path,
            const Options &options = {});

} // namespace WavExport
