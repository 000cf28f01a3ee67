#include "singleinstance.h"

#include "logging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A request is one JSON array of texts; nothing larger is read from a stranger's socket.
constexpr qint64 maxRequestBytes = 64 * 1024;

// How long a start waits for another one that is claiming at the same moment.
constexpr std::chrono::seconds claimWait(5);

// Held while a start asks and listens. The kernel lets go of it when the process ends, however it
// ends, so a crash leaves nothing stale behind; and nothing is written or synced to disk at start.
class ClaimLock
{
public:
    enum class Result
    {
        Locked,
        HeldByAnother,
        Failed
    };

    explicit ClaimLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {}
    ~ClaimLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClaimLock(const ClaimLock &) = delete;
    ClaimLock &operator=(const ClaimLock &) = delete;

    Result lock(std::chrono::milliseconds wait)
    {
        if (m_fd < 0)
            return Result::Failed;
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return Result::Locked;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return Result::Failed;
            if (std::chrono::steady_clock::now() >= until)
                return Result::HeldByAnother;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    int m_fd;
};

} // namespace

QString SingleInstance::defaultName()
{
    // Qt makes sure the runtime folder belongs to the user and is closed to others (0700).
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/kestrel-console");
}

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    // Starts at the same moment would all find nobody answering and all listen, each replacing the
    // socket of the one before: asking and listening is one step under a lock in the same folder.
    ClaimLock lock(m_name + QStringLiteral(".lock"));
    switch (lock.lock(claimWait)) {
    case ClaimLock::Result::Locked:
        break;
    case ClaimLock::Result::HeldByAnother:
        // Another start holds the claim: it either listens by now or is not a console to join.
        return ask(arguments) ? Role::Secondary : Role::Alone;
    case ClaimLock::Result::Failed:
        qCWarning(lcApp) << "cannot lock the claim: deciding without the lock";
        break;
    }
    if (ask(arguments))
        return Role::Secondary;

    // Nobody answers: any socket file there was left behind by a console that crashed.
    QLocalServer::removeServer(m_name);
    if (m_server.listen(m_name))
        return Role::Primary;
    qCWarning(lcApp) << "cannot listen for later starts:" << m_server.errorString();
    return Role::Alone;
}

bool SingleInstance::ask(const QStringList &arguments)
{
    // Ask first: listening with access options replaces a socket file that is in use.
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(1000)) {
        socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        return true;
    }
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            if (socket->bytesAvailable() > maxRequestBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            const QJsonDocument request = QJsonDocument::fromJson(socket->readAll());
            QStringList arguments;
            for (const QJsonValue &value : request.array())
                arguments.append(value.toString());
            Q_EMIT activated(arguments);
        });
    }
}
