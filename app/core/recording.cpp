/*
 * Splits a recording's bytes into a list of speakers and times and one continuous AMR stream, and
 * keeps recording files in a private folder. Block i of the list has its audio at byte 6 + i * 130
 * of the stream, and the position lookup and the seekable device rest on that pairing. The path
 * builders and the read and write functions do not check the folder themselves, so privateFolder
 * has to come first.
 */
#include "recording.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Recording Recording::read(QByteArrayView file)
{
    Recording recording;
    // The division drops a part block: 492 bytes less the head leave 456, which is 2 whole blocks
    // and 100 bytes ignored. The size test keeps a short file from giving a negative count.
    const qsizetype count = file.size() < headBytes ? 0 : (file.size() - headBytes) / blockBytes;
    recording.blocks.reserve(count);
    recording.amr.reserve(amrMagic.size() + count * audioBytes);
    const char *block = file.data() + headBytes;
    for (qsizetype i = 0; i < count; ++i, block += blockBytes) {
        recording.blocks.append(
            {qFromLittleEndian<quint32>(block + 4), qFromLittleEndian<quint32>(block + 8)});
        recording.amr.append(block + audioOffset, audioBytes);
    }
    return recording;
}

QString Recording::totalText() const
{
    return RecordingText::clock(blocks.size() * blockMs / 1000);
}

std::optional<AMR_BLOCK> Recording::blockAt(qint64 positionMs) const
{
    const qint64 index = positionMs / blockMs;
    // The sign is tested on the position because -1 / 200 is 0 and would otherwise pass as the
    // first block.
    if (positionMs < 0 || index >= blocks.size())
        return std::nullopt;
    return blocks.at(index);
}

// amr must hold at least the magic, or the bounds cross. With 10 blocks (1306 bytes) and block 4,
// m_start is 526 and m_size 786: the magic plus 6 blocks. A block past the end leaves the magic
// alone.
AmrStreamFrom::AmrStreamFrom(const QByteArray &amr, qsizetype block)
    : m_amr(amr), m_start(qBound(Recording::amrMagic.size(),
                                 Recording::amrMagic.size() + block * Recording::audioBytes, amr.size())),
      m_size(Recording::amrMagic.size() + amr.size() - m_start)
{
    open(QIODevice::ReadOnly);
}

qint64 AmrStreamFrom::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    // pos() does not move until this returns, so the loop keeps its own position. A read of 20
    // bytes at 0 takes two passes: 6 from the magic, then 14 from m_start. At the end it gives 0.
    for (qint64 at = pos(); done < maxSize && at < m_size;) {
        const bool inMagic = at < Recording::amrMagic.size();
        const char *from = inMagic ? Recording::amrMagic.data() + at
                                   : m_amr.constData() + m_start + (at - Recording::amrMagic.size());
        const qint64 left = inMagic ? Recording::amrMagic.size() - at : m_size - at;
        const qint64 n = qMin(left, maxSize - done);
        memcpy(data + done, from, size_t(n));
        done += n;
        at += n;
    }
    return done;
}

QString RecordingText::clock(qint64 seconds)
{
    // 3725 gives 01:02:05; hours past 99 widen the field rather than wrap.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds - hours * 3600) / 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds - hours * 3600 - minutes * 60, 2, 10, QLatin1Char('0'));
}

void Speakers::add(const QList<SIMPLE_DEVICE> &devices)
{
    for (const SIMPLE_DEVICE &device : devices) {
        if (!m_names.contains(device.uid))
            m_names.insert(device.uid, device.name);
    }
}

QString Speakers::nameOf(quint32 uid) const
{
    const auto found = m_names.constFind(uid);
    return found == m_names.cend() ? QStringLiteral("<Unknown>") : *found;
}

namespace RecordingFiles {

namespace {

// The default is evaluated at the call, so errno is the caller's; code 0 leaves out the system's
// reason. The false result lets a bool function return it directly.
bool fail(QString *error, const QString &what, int code = errno)
{
    if (error)
        *error = code ? what + QStringLiteral(": ") + qt_error_string(code) : what;
    return false;
}

// Closes the descriptor however the function using it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Releases the descriptor, reporting whether it closed cleanly (a write may fail only here).
    bool close()
    {
        const int fd = m_fd;
        // Cleared before closing, so the destructor does not close the same number a second time,
        // even after a failure.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace

std::optional<QString> privateFolder(QString *error)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty() || !QDir().mkpath(base)) {
        fail(error, QStringLiteral("cannot make the cache folder ") + base, 0);
        return std::nullopt;
    }
    const QString folder = QDir(base).filePath(QStringLiteral("recordings"));
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry is no failure yet: the checks below decide whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        fail(error, QStringLiteral("cannot make ") + folder);
        return std::nullopt;
    }
    // Checked and narrowed through the open folder itself, so nothing can be swapped in between.
    const Descriptor dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok()) {
        fail(error, folder + QStringLiteral(" is a link or not a folder"));
        return std::nullopt;
    }
    struct stat info = {};
    if (::fstat(dir.get(), &info) != 0) {
        fail(error, QStringLiteral("cannot read ") + folder);
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        fail(error, folder + QStringLiteral(" belongs to another user"), 0);
        return std::nullopt;
    }
    // The mask takes in the set-id and sticky bits, so 02700 is reset as well as 0755.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) {
        fail(error, QStringLiteral("cannot make ") + folder + QStringLiteral(" private"));
        return std::nullopt;
    }
    return folder;
}

QString recordingPath(const QString &folder, qint64 gid)
{
    return folder + QLatin1Char('/') + QString::number(gid) + QStringLiteral(".krec");
}

QString amrPath(const QString &folder, qint64 gid)
{
    return folder + QLatin1Char('/') + QString::number(gid) + QStringLiteral(".amr");
}

bool remove(const QString &path)
{
    // A path with nothing under it counts as removed, so writePrivate can call this before a first
    // write.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

std::optional<QByteArray> readPrivate(const QString &path, QString *error)
{
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (!file.ok() || ::fstat(file.get(), &info) != 0) {
        fail(error, QStringLiteral("cannot open ") + path);
        return std::nullopt;
    }
    // A folder also opens for reading, so the type is tested on the descriptor.
    if (!S_ISREG(info.st_mode)) {
        fail(error, path + QStringLiteral(" is not a file"), 0);
        return std::nullopt;
    }
    if ((info.st_mode & 0777) != 0600)
        ::fchmod(file.get(), 0600);
    // Sized once from fstat. If the file shrinks meanwhile, a 0 read ends the loop and the
    // unfilled tail is cut; bytes appended later are not read.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            fail(error, QStringLiteral("cannot read ") + path);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

bool writePrivate(const QString &path, QByteArrayView bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    if (!remove(path))
        return fail(error, QStringLiteral("cannot replace ") + path);
    // O_EXCL makes a new file or nothing: a link planted after the removal fails the open.
    Descriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.ok())
        return fail(error, QStringLiteral("cannot create ") + path);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.data() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and could repeat forever, so it is reported as a full
        // disk.
        if (put <= 0) {
            // Kept before unlink, which may change errno.
            const int code = put < 0 ? errno : ENOSPC;
            ::unlink(name.constData());
            return fail(error, QStringLiteral("cannot write ") + path, code);
        }
        written += put;
    }
    if (!file.close()) {
        const int code = errno;
        ::unlink(name.constData());
        return fail(error, QStringLiteral("cannot write ") + path, code);
    }
    return true;
}

} // namespace RecordingFiles
