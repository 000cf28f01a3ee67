#include "singleinstance.h"

#include "logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// A request is one JSON array of texts; nothing larger is read from a stranger's socket.
constexpr qint64 maxRequestBytes = 64 * 1024;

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
    // Ask first: listening with access options replaces a socket file that is in use.
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(1000)) {
        socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        return Role::Secondary;
    }

    // Nobody answers: any socket file there was left behind by a console that crashed.
    QLocalServer::removeServer(m_name);
    if (m_server.listen(m_name))
        return Role::Primary;
    qCWarning(lcApp) << "cannot listen for later starts:" << m_server.errorString();
    return Role::Alone;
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
