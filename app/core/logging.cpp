#include "logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNet, "kestrel.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "kestrel.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "kestrel.app", QtInfoMsg)

namespace {

struct Sink
{
    QMutex mutex;
    QFile file;
    QString path;
    qint64 maxBytes = 0;
    int keep = 0;
    QtMessageHandler previous = nullptr;
};

Sink &sink()
{
    static Sink s;
    return s;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// One message is one line: control characters in a logged value (a decoded address, a service
// text) are written as escapes, so no value can end the line and forge the next one. The
// backslash is escaped too, so an escape in the log always stands for a control character.
QString escaped(const QString &message)
{
    const auto plain = [](char16_t c) {
        return c >= 0x20 && c != 0x7f && c != u'\\' && !(c >= 0x80 && c <= 0x9f) && c != 0x2028 &&
               c != 0x2029;
    };
    if (std::all_of(message.cbegin(), message.cend(), [&](QChar c) { return plain(c.unicode()); }))
        return message;
    QString line;
    line.reserve(message.size() + 16);
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (plain(u)) {
            line += c;
            continue;
        }
        switch (u) {
        case u'\\':
            line += QStringLiteral("\\\\");
            break;
        case u'\n':
            line += QStringLiteral("\\n");
            break;
        case u'\r':
            line += QStringLiteral("\\r");
            break;
        case u'\t':
            line += QStringLiteral("\\t");
            break;
        default:
            line += u <= 0xff ? QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        }
    }
    return line;
}

// A log file readable by the user alone, also when it is created anew.
bool openPrivate(QFile &file)
{
    constexpr auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, owner))
        return false;
    // A file an older version left keeps its mode on opening.
    return file.setPermissions(owner);
}

// kestrel.log -> kestrel.log.1 -> ... -> kestrel.log.<keep>, the oldest dropped.
void rotate(Sink &s)
{
    s.file.close();
    QFile::remove(s.path + u'.' + QString::number(s.keep));
    for (int i = s.keep - 1; i >= 1; --i)
        QFile::rename(s.path + u'.' + QString::number(i), s.path + u'.' + QString::number(i + 1));
    if (s.keep > 0)
        QFile::rename(s.path, s.path + QStringLiteral(".1"));
    else
        QFile::remove(s.path);
    openPrivate(s.file);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &raw)
{
    const QString message = escaped(raw);
    Sink &s = sink();
    {
        const QMutexLocker lock(&s.mutex);
        if (s.file.isOpen()) {
            const QByteArray line =
                QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + levelName(type) +
                ' ' + (context.category ? context.category : "default") + ": " + message.toUtf8() + '\n';
            if (s.file.size() + line.size() > s.maxBytes)
                rotate(s);
            s.file.write(line);
            s.file.flush();
        }
    }
    // The terminal gets what needs a look: the console's own warnings and anyone's critical
    // errors. The rest (a line per request, the libraries' notes such as the media stack's about
    // a missing sound server, which the page itself tells the operator) goes to the file alone.
    const bool ours = context.category && qstrncmp(context.category, "kestrel", 7) == 0;
    const bool forTerminal = type == QtCriticalMsg || type == QtFatalMsg || (ours && type == QtWarningMsg);
    if (s.previous && forTerminal)
        s.previous(type, context, message);
}

} // namespace

namespace Logging {

QString defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/kestrel");
}

bool install(const QString &folder, qint64 maxBytes, int keep)
{
    Sink &s = sink();
    {
        const QMutexLocker lock(&s.mutex);
        s.file.close();
        s.path.clear();
        // The log tells which service addresses were used: readable by the user alone.
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        s.path = folder + QStringLiteral("/kestrel.log");
        s.maxBytes = maxBytes;
        s.keep = keep;
        s.file.setFileName(s.path);
        if (!openPrivate(s.file)) {
            s.file.close();
            s.path.clear();
            return false;
        }
    }
    static bool installed = false;
    if (!installed) {
        s.previous = qInstallMessageHandler(handler);
        installed = true;
    }
    return true;
}

QString currentFile()
{
    const QMutexLocker lock(&sink().mutex);
    return sink().path;
}

} // namespace Logging
