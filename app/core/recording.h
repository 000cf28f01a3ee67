#pragma once

#include "records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

// Who talked in one 200 ms block of a recording, and when (seconds since 1970, UTC).
struct AMR_BLOCK
{
    quint32 uid = 0;
    quint32 time = 0;
};

// A group's recording of one day as the service stores it: a 36-byte head, then 178-byte blocks
// of 200 ms, each with its speaker, its time and 130 bytes of AMR-NB audio at offset 18.
class Recording
{
public:
    static constexpr qsizetype headBytes = 36;
    static constexpr qsizetype blockBytes = 178;
    static constexpr qsizetype audioOffset = 18;
    static constexpr qsizetype audioBytes = 130;
    static constexpr qint64 blockMs = 200;
    // Single-channel AMR-NB file magic.
    static constexpr QByteArrayView amrMagic{"#!AMR\n", 6};

    // Every whole block of the file's bytes; a part block at the end, or a file shorter than its
    // head, adds nothing. Reads nothing past the end.
    static Recording read(QByteArrayView file);

    // One per block, in file order.
    QList<AMR_BLOCK> blocks;
    // The magic, then the audio of every block in order: the AMR file's bytes, also what save-as
    // writes, so the audio is held once.
    QByteArray amr = amrMagic.toByteArray();

    qsizetype blockCount() const { return blocks.size(); }
    // In 64 bits: past 2^31 ms for a recording of about 25 days.
    qint64 lengthMs() const { return qint64(blocks.size()) * blockMs; }
    double totalSeconds() const { return double(blocks.size()) * blockMs / 1000; }
    // "01:00:00" for 18000 blocks.
    QString totalText() const;
    // The block heard at a position of the AMR stream; nothing at or beyond the end.
    std::optional<AMR_BLOCK> blockAt(qint64 positionMs) const;
};

// The AMR stream of a recording from one block on: the magic, then the audio from that block to the
// end, read from the recording's own bytes without a copy. The player starts a seek here, as its
// AMR parser may lose the frame sync when it seeks into a stream by itself.
class AmrStreamFrom : public QIODevice
{
public:
    AmrStreamFrom(const QByteArray &amr, qsizetype block);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_amr; // shares the recording's bytes
    qsizetype m_start;
    qint64 m_size;
};

namespace RecordingText {
// The total length before a recording is read.
inline constexpr char unknownLength[] = "-:-:-";
// Whole seconds as hours ":" minutes ":" seconds, at least two digits each.
QString clock(qint64 seconds);
} // namespace RecordingText

// The names of a group's devices by uid, made once so that every position report finds its speaker
// at once. The first device of a uid in the service's list gives the name.
class Speakers
{
public:
    void add(const QList<SIMPLE_DEVICE> &devices);
    // The device's name, or "<Unknown>" for a uid not in the group.
    QString nameOf(quint32 uid) const;

private:
    QHash<qint64, QString> m_names;
};

// The recording files live in a folder only the user may enter, so other local users can neither
// read the recorded talk nor plant a link under the known names. Files in it are made without
// following links.
namespace RecordingFiles {

// The folder "recordings" under the user's cache location, made mode 0700. An existing folder
// with wider rights is narrowed; one that is a link, not a folder or not the user's own is
// refused: nothing, and the reason in error.
std::optional<QString> privateFolder(QString *error);
// folder "/" gid ".krec" and ".amr".
QString recordingPath(const QString &folder, qint64 gid);
QString amrPath(const QString &folder, qint64 gid);

// Removes what is under the path, a link itself rather than its target. False when something
// stays there.
bool remove(const QString &path);
// The whole file, refusing a link; the file is narrowed to its owner on the way.
std::optional<QByteArray> readPrivate(const QString &path, QString *error);
// A new file of mode 0600 holding the bytes, never written through a link: what was under the
// path goes first. A failure leaves no file.
bool writePrivate(const QString &path, QByteArrayView bytes, QString *error);

} // namespace RecordingFiles
