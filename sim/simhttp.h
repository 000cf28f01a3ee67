#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>

#include <optional>

namespace Sim {

// The answer side of one request. Answers go straight to the socket so that any status code, a
// late answer, a dropped connection and a slowly fed body all take the same path. Copies share
// the socket; once the client has gone, every call does nothing.
class Exchange
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    Exchange(QTcpSocket *socket, bool closeAfterAnswer);

    void reply(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
               const Headers &headers = {});
    // Status line and headers only; the body follows with writeBody().
    void writeHead(int status, const QByteArray &contentType, qint64 contentLength,
                   const Headers &headers = {});
    void writeBody(const QByteArray &bytes);
    // Writes the body in pieces of `piece` bytes, one every intervalMs, from a timer owned by the
    // socket so that a client that goes away stops it; closes the connection after `stopAt` bytes
    // when that is less than the whole.
    void writeBodyInPieces(const QByteArray &bytes, qint64 piece, int intervalMs, qint64 stopAt);
    // A 200 answer of `size` bytes, written only as fast as the client takes it: `prefix`, then
    // blanks, then `suffix`. Without announcing the length the connection closes after the body.
    void streamFiller(qint64 size, const QByteArray &prefix, const QByteArray &suffix, bool announceLength);
    // A 200 answer of `body` that honours one byte range asked for in `range` (the request's Range
    // header, "" for none) as HTTP says: 206 with that part, 416 when the body holds none of it.
    // Several ranges, another unit or a malformed range are ignored: the whole body goes out.
    void replyRange(const QString &range, const QByteArray &body, const QByteArray &contentType);
    // Every later reply() goes out that way; stopAt is a share of the body.
    void setPacing(qint64 piece, int intervalMs, bool stopHalfway);
    // Every later 206 answer carries this Content-Range instead of its own; "" sends none.
    void setContentRange(const QByteArray &value) { m_contentRange = value; }
    // Closes the connection once queued bytes are out.
    void drop();

    QTcpSocket *socket() const { return m_socket; }

private:
    QPointer<QTcpSocket> m_socket;
    bool m_closeAfterAnswer = false;
    qint64 m_piece = 0;
    int m_pieceMs = 0;
    bool m_stopHalfway = false;
    std::optional<QByteArray> m_contentRange;
};

} // namespace Sim
