#include "wavexport.h"

#include <QSaveFile>
#include <QtEndian>
#include <QtNumeric>

#include <opencore-amrnb/interf_dec.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include <sched.h>
#include <vector>

namespace WavExport {

namespace {

constexpr qsizetype framesPerBlock = 10;
constexpr qsizetype samplesPerFrame = samplesPerBlock / framesPerBlock;
constexpr qsizetype bytesPerBlock = samplesPerBlock * 2;
// A stored frame's bytes, its header included, by the header's frame type (RFC 4867): the eight
// speech modes, the silence descriptor, and "no data". 0 for the types AMR-NB does not use.
constexpr std::array<int, 16> frameBytes = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
// One decoder's share at a time: the step of the progress and the pause between a stop and the end.
constexpr qsizetype chunkBlocks = 250;
// A decoder that starts inside the stream first runs over the second before its share and drops
// what it hears: its state is then that of one that ran from the start, below hearing. From cold,
// the first frames after every seam would crackle.
constexpr qsizetype warmUpBlocks = 5;
// A RIFF file counts its bytes in 32 bits: about 74 hours of audio.
constexpr qsizetype maxBlocks = (std::numeric_limits<quint32>::max() - (headerBytes - 8)) / bytesPerBlock;
constexpr int maxThreads = 8;

class Decoder
{
public:
    Decoder() : m_state(Decoder_Interface_init()) {}
    ~Decoder()
    {
        if (m_state)
            Decoder_Interface_exit(m_state);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    explicit operator bool() const { return m_state != nullptr; }

    // A block that is not valid AMR-NB is silence and leaves the decoder as it was, so the audio
    // after it decodes as it would without it.
    void decode(const uchar *audio, qint16 *pcm)
    {
        if (!blockIsValid(QByteArrayView(audio, Recording::audioBytes))) {
            std::fill_n(pcm, samplesPerBlock, qint16(0));
            return;
        }
        for (qsizetype frame = 0; frame < framesPerBlock; ++frame) {
            Decoder_Interface_Decode(m_state, audio, pcm + frame * samplesPerFrame, 0);
            audio += frameBytes[(audio[0] >> 3) & 0x0F];
        }
    }

private:
    void *m_state;
};

enum class Decoded
{
    done,
    stopped,
    noMemory
};

// Blocks [from, to) of the audio into pcm, on a decoder of its own.
Decoded decodeShare(const uchar *audio, qsizetype from, qsizetype to, qint16 *pcm,
                    const std::stop_token &stop)
{
    Decoder decoder;
    if (!decoder)
        return Decoded::noMemory;
    std::array<qint16, samplesPerBlock> dropped;
    for (qsizetype block = std::max<qsizetype>(0, from - warmUpBlocks); block < from; ++block)
        decoder.decode(audio + block * Recording::audioBytes, dropped.data());
    for (qsizetype block = from; block < to; ++block) {
        if (stop.stop_requested())
            return Decoded::stopped;
        decoder.decode(audio + block * Recording::audioBytes, pcm + (block - from) * samplesPerBlock);
    }
    return Decoded::done;
}

// The CPUs this process may run on (taskset, a container's share), not all the machine has.
int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

int threadCount(int wanted)
{
    if (wanted <= 0)
        wanted = usableCpus();
    return std::clamp(wanted, 1, maxThreads);
}

// A device may take less than it was given (a file that reaches the disk's end): the rest is
// offered again, and only a refusal says why.
bool writeAll(QIODevice &out, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = out.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

Result failed(const QString &error)
{
    return {Result::failed, error};
}

} // namespace

QByteArray header(qsizetype blocks)
{
    Q_ASSERT(blocks >= 0 && blocks <= maxBlocks);
    const quint32 dataBytes = quint32(blocks * bytesPerBlock);
    QByteArray bytes(headerBytes, '\0');
    char *p = bytes.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(headerBytes - 8) + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);         // size of the format chunk
    qToLittleEndian<quint16>(1, p + 20);          // PCM
    qToLittleEndian<quint16>(1, p + 22);          // channels
    qToLittleEndian<quint32>(sampleRate, p + 24); // samples per second
    qToLittleEndian<quint32>(sampleRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);  // bytes per sample, all channels
    qToLittleEndian<quint16>(16, p + 34); // bits per sample
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return bytes;
}

bool blockIsValid(QByteArrayView audio)
{
    if (audio.size() != Recording::audioBytes)
        return false;
    qsizetype at = 0;
    for (qsizetype frame = 0; frame < framesPerBlock; ++frame) {
        if (at >= audio.size())
            return false;
        const int size = frameBytes[(uchar(audio[at]) >> 3) & 0x0F];
        if (size == 0)
            return false;
        at += size;
    }
    return at == audio.size();
}

Result write(const Recording &recording, qsizetype firstBlock, qsizetype blockCount, QIODevice &out,
             const Options &options)
{
    const qsizetype magic = Recording::amrMagic.size();
    const qsizetype available = std::max<qsizetype>(0, recording.amr.size() - magic) / Recording::audioBytes;
    qsizetype last = 0;
    if (qAddOverflow(firstBlock, std::max<qsizetype>(blockCount, 0), &last))
        last = std::numeric_limits<qsizetype>::max();
    const qsizetype first = std::clamp<qsizetype>(firstBlock, 0, available);
    const qsizetype count = std::clamp<qsizetype>(last, first, available) - first;
    if (count > maxBlocks)
        return failed(QStringLiteral("more than a WAV file can hold"));
    const QByteArray head = header(count);
    if (!writeAll(out, head.constData(), head.size()))
        return failed(out.errorString());

    const auto *audio = reinterpret_cast<const uchar *>(recording.amr.constData() + magic);
    const qsizetype threads = threadCount(options.threads);
    std::vector<qint16> pcm;
    try {
        pcm.resize(std::min(count, threads * chunkBlocks) * samplesPerBlock);
    } catch (const std::bad_alloc &) {
        return failed(QStringLiteral("out of memory"));
    }

    const qsizetype end = first + count;
    for (qsizetype start = first; start < end;) {
        const qsizetype shares = std::min(threads, (end - start + chunkBlocks - 1) / chunkBlocks);
        std::array<Decoded, maxThreads> results;
        const auto decode = [&](qsizetype share) {
            const qsizetype from = start + share * chunkBlocks;
            results[share] = decodeShare(audio, from, std::min(end, from + chunkBlocks),
                                         pcm.data() + share * chunkBlocks * samplesPerBlock, options.stop);
        };
        {
            std::vector<std::jthread> helpers;
            for (qsizetype share = 1; share < shares; ++share) {
                try {
                    helpers.emplace_back(decode, share);
                } catch (const std::system_error &) {
                    decode(share); // no thread to be had: slower, the same output
                }
            }
            decode(0);
        }
        const qsizetype blocks = std::min(end - start, shares * chunkBlocks);
        for (qsizetype share = 0; share < shares; ++share) {
            if (results[share] == Decoded::stopped)
                return {Result::cancelled, {}};
            if (results[share] == Decoded::noMemory)
                return failed(QStringLiteral("out of memory"));
        }
        qToLittleEndian<qint16>(pcm.data(), blocks * samplesPerBlock, pcm.data());
        const qint64 bytes = blocks * bytesPerBlock;
        if (!writeAll(out, reinterpret_cast<const char *>(pcm.data()), bytes))
            return failed(out.errorString());
        start += blocks;
        if (options.progress)
            options.progress(start - first, count);
    }
    return {};
}

Result save(const Recording &recording, qsizetype firstBlock, qsizetype blockCount, const QString &path,
            const Options &options)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    const Result result = write(recording, firstBlock, blockCount, file, options);
    if (result.outcome != Result::written)
        return result;
    // Whole but no longer wanted: the one who asked has gone.
    if (options.stop.stop_requested())
        return {Result::cancelled, {}};
    if (!file.commit())
        return failed(file.errorString());
    return result;
}

} // namespace WavExport
