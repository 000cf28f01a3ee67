#include "singleinstance.h"

#include "logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <chrono>

namespace {

// A request is one JSON array of texts; nothing larger is read from a stranger's socket.
constexpr qint64 maxRequestBytes = 64 * 1024;

// How long a start waits for another one that is claiming at the same moment.
constexpr std::chrono::seconds claimWait(5);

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
    QLockFile lock(m_name + QStringLiteral(".lock"));
    if (!lock.tryLock(claimWait)) {
        if (lock.error() == QLockFile::LockFailedError) {
            // Another start holds the claim: it either listens by now or is not a console to join.
            return ask(arguments) ? Role::Secondary : Role::Alone;
        }
        qCWarning(lcApp) << "cannot lock the claim: deciding without the lock";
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
