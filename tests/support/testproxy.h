#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP proxy on 127.0.0.1 that stands in for a dispatch centre's: every request line it
// is given (absolute-form GET/POST, or CONNECT) is remembered and passed on to the local service,
// whatever host it names, so that names beyond this machine reach the service only through it.
// Or one that refuses: closes at once, or answers 403 or 407.
class TestProxy : public QObject
{
public:
    enum class Mode
    {
        Forward,
        Close,
        Forbidden,
        AuthenticationRequired
    };

    TestProxy(quint16 servicePort, Mode mode = Mode::Forward) : m_servicePort(servicePort), m_mode(mode)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                take(client);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // "GET http://host:port/path?query", "CONNECT host:port", in the order they came.
    QStringList seen() const { return m_seen; }
    int connections() const { return m_connections; }
    void clear()
    {
        m_seen.clear();
        m_connections = 0;
    }

private:
    // One client connection's state; it goes with the connection.
    struct Link : QObject
    {
        using QObject::QObject;
        QByteArray pending;
        QPointer<QTcpSocket> upstream;
        bool tunnel = false;
    };

    void take(QTcpSocket *client)
    {
        ++m_connections;
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        if (m_mode == Mode::Close) {
            client->abort();
            return;
        }
        auto *link = new Link(client);
        connect(client, &QTcpSocket::readyRead, this, [this, client, link] {
            link->pending += client->readAll();
            pass(client, *link);
        });
    }

    // Hands on every whole request that has come; a tunnel hands on bytes as they come.
    void pass(QTcpSocket *client, Link &link)
    {
        while (!link.pending.isEmpty()) {
            if (link.tunnel) {
                upstream(client, link)->write(std::exchange(link.pending, QByteArray()));
                return;
            }
            const qsizetype headEnd = link.pending.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = link.pending.left(headEnd);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            const qsizetype whole = headEnd + 4 + length;
            if (link.pending.size() < whole)
                return;
            const QByteArray request = link.pending.left(whole);
            link.pending.remove(0, whole);
            const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
            m_seen.append(QString::fromLatin1(words.value(0) + ' ' + words.value(1)));
            if (m_mode != Mode::Forward) {
                refuse(client);
                return;
            }
            if (words.value(0) == "CONNECT") {
                link.tunnel = true;
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                upstream(client, link);
                continue;
            }
            // The local service takes the absolute form as it is.
            upstream(client, link)->write(request);
        }
    }

    QTcpSocket *upstream(QTcpSocket *client, Link &link)
    {
        if (link.upstream)
            return link.upstream;
        auto *socket = new QTcpSocket(&link);
        link.upstream = socket;
        connect(socket, &QTcpSocket::readyRead, client,
                [client, socket] { client->write(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        socket->connectToHost(QHostAddress::LocalHost, m_servicePort);
        return socket;
    }

    void refuse(QTcpSocket *client)
    {
        if (m_mode == Mode::Forbidden)
            client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"dispatch centre\"\r\n"
                          "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    QTcpServer m_server;
    quint16 m_servicePort;
    Mode m_mode;
    QStringList m_seen;
    int m_connections = 0;
};
