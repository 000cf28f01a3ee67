/*
 * Writes HTTP/1.1 answers to a socket: whole, as a byte range, in timed pieces, cut off halfway,
 * or as a large filler made while it is sent. Each way writes the head first and the body after
 * it. The delayed ways keep a copy of the Exchange in a callback tied to the socket, so they stop
 * when the socket is destroyed. Pacing has to be set before reply is called, because reply reads
 * it to choose how the body goes out.
 */
#include "simhttp.h"

#include <QHash>
#include <QMetaObject>
#include <QTimer>

#include <memory>

namespace Sim {

namespace {

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases{{200, "OK"},
                                                {201, "Created"},
                                                {202, "Accepted"},
                                                {204, "No Content"},
                                                {206, "Partial Content"},
                                                {301, "Moved Permanently"},
                                                {302, "Found"},
                                                {303, "See Other"},
                                                {304, "Not Modified"},
                                                {307, "Temporary Redirect"},
                                                {308, "Permanent Redirect"},
                                                {400, "Bad Request"},
                                                {401, "Unauthorized"},
                                                {403, "Forbidden"},
                                                {404, "Not Found"},
                                                {405, "Method Not Allowed"},
                                                {416, "Range Not Satisfiable"},
                                                {500, "Internal Server Error"},
                                                {502, "Bad Gateway"},
                                                {503, "Service Unavailable"},
                                                {504, "Gateway Timeout"}};
    // A status not in the table still gets a valid line, with "Status" as its phrase.
    return phrases.value(status, "Status");
}

// HTTP allows no body with 1xx, 204 and 304; reply then leaves out the type and the length as
// well.
bool mayHaveBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

std::optional<qint64> digits(QStringView text)
{
    // Eighteen digits fit into qint64, so the conversion below cannot overflow. Signs and spaces
    // are refused by the loop.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return text.toLongLong();
}

// The bytes one range asks for, first and last included: nothing when the header is to be
// ignored, first past last when no byte of the body is in it.
std::optional<QPair<qint64, qint64>> rangeOf(const QString &header, qint64 size)
{
    const QString text = header.trimmed();
    if (!text.startsWith(QLatin1String("bytes="), Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView range = QStringView(text).mid(6).trimmed();
    const qsizetype dash = range.indexOf(u'-');
    // Several ranges in one header are not supported; the header is ignored and the whole body is
    // sent.
    if (range.contains(u',') || dash < 0)
        return std::nullopt;
    // A suffix counts from the end: with 1000 bytes, "-200" gives 800 to 999 and "-5000" gives 0
    // to 999. "-0" gives 1000 to 999, which holds no byte.
    if (dash == 0) {
        const std::optional<qint64> suffix = digits(range.mid(1));
        if (!suffix)
            return std::nullopt;
        return QPair<qint64, qint64>(std::max<qint64>(0, size - *suffix), size - 1);
    }
    const std::optional<qint64> first = digits(range.left(dash));
    const QStringView lastText = range.mid(dash + 1);
    const std::optional<qint64> last =
        lastText.isEmpty() ? std::optional<qint64>(size - 1) : digits(lastText);
    // Only a written last position can make the range invalid: "5-2" is ignored, whereas "1500-"
    // on 1000 bytes gives 1500 to 999 and so counts as outside the body.
    if (!first || !last || (!lastText.isEmpty() && *last < *first))
        return std::nullopt;
    // A last position past the end is cut to the last byte.
    return QPair<qint64, qint64>(*first, std::min(*last, size - 1));
}

} // namespace

Exchange::Exchange(QTcpSocket *socket, bool closeAfterAnswer)
    : m_socket(socket), m_closeAfterAnswer(closeAfterAnswer)
{}

void Exchange::reply(int status, const QByteArray &body, const QByteArray &contentType,
                     const Headers &headers)
{
    const bool withBody = mayHaveBody(status);
    // The full size is announced even when the body is to be cut short, so the client can notice
    // that bytes are missing. A length of -1 leaves the header out.
    writeHead(status, withBody ? contentType : QByteArray(), withBody ? body.size() : -1, headers);
    if (withBody && (m_piece > 0 || m_stopHalfway)) {
        const qint64 size = body.size();
        // Without a piece size the part to be sent goes out in one go: 10 bytes stopped halfway
        // send 5.
        writeBodyInPieces(body, m_piece > 0 ? m_piece : size, m_pieceMs, m_stopHalfway ? size / 2 : size);
        return;
    }
    if (withBody)
        writeBody(body);
    if (m_closeAfterAnswer)
        drop();
}

void Exchange::writeBodyInPieces(const QByteArray &bytes, qint64 piece, int intervalMs, qint64 stopAt)
{
    if (!m_socket)
        return;
    const qint64 end = std::clamp<qint64>(stopAt, 0, bytes.size());
    // After a shortened body the connection must close, or the client would go on waiting for the
    // rest.
    const bool closeAtEnd = end < bytes.size() || m_closeAfterAnswer;
    // Owned by the socket, so it goes away with it if the client leaves early.
    auto *timer = new QTimer(m_socket);
    timer->setInterval(intervalMs);
    // Shared because connect stores a copy of the callback; the direct call below and the timer's
    // calls must advance the same count.
    auto sent = std::make_shared<qint64>(0);
    // A piece is at least one byte, or the loop of timer calls would never reach the end.
    auto sendNext = [exchange = *this, bytes, piece = std::max<qint64>(1, piece), end, closeAtEnd, timer,
                     sent]() mutable {
        // Ten bytes in pieces of four end at 4, 8 and 10.
        const qint64 next = std::min(end, *sent + piece);
        exchange.writeBody(bytes.mid(*sent, next - *sent));
        *sent = next;
        if (*sent < end)
            return;
        timer->stop();
        timer->deleteLater();
        if (closeAtEnd)
            exchange.drop();
    };
    QObject::connect(timer, &QTimer::timeout, timer, sendNext);
    // The first piece goes out at once. The timer starts only if something is left, since
    // otherwise the call has already marked it for deletion.
    sendNext();
    if (*sent < end)
        timer->start();
}

// The body is size bytes of blanks with the prefix laid over its start and the suffix over its
// end, so a huge answer is never held in memory as a whole.
void Exchange::streamFiller(qint64 size, const QByteArray &prefix, const QByteArray &suffix,
                            bool announceLength)
{
    if (!m_socket)
        return;
    // Without a length the client can tell the end of the body only by the connection closing.
    writeHead(200, "application/json", announceLength ? size : -1,
              announceLength ? Headers{} : Headers{{"Connection", "close"}});
    constexpr qint64 piece = 256 * 1024;
    const QByteArray blanks(piece, ' ');
    auto sent = std::make_shared<qint64>(0);
    auto feed = [exchange = *this, size, prefix, suffix, blanks, sent, announceLength]() mutable {
        QTcpSocket *socket = exchange.socket();
        // A few pieces queued at most: the rest is made when the client has taken them.
        while (socket && *sent < size && socket->bytesToWrite() < 4 * piece) {
            const qint64 end = std::min(size, *sent + piece);
            QByteArray bytes = blanks.left(end - *sent);
            // Copies just the bytes of the part that fall inside the current piece, so a suffix
            // that straddles two pieces is written partly in each.
            const auto overlay = [&](const QByteArray &part, qint64 at) {
                for (qint64 i = std::max(at, *sent); i < std::min(at + part.size(), end); ++i)
                    bytes[i - *sent] = part.at(i - at);
            };
            overlay(prefix, 0);
            overlay(suffix, size - suffix.size());
            exchange.writeBody(bytes);
            *sent = end;
            // The close marks the end of a body sent without a length.
            if (*sent == size && !announceLength)
                exchange.drop();
        }
    };
    // Each time the socket has passed bytes on, the queue is topped up. Once everything is sent
    // the loop condition fails and further signals do nothing.
    QObject::connect(m_socket, &QTcpSocket::bytesWritten, m_socket, feed);
    feed();
}

void Exchange::replyRange(const QString &range, const QByteArray &body, const QByteArray &contentType)
{
    const qint64 size = body.size();
    const std::optional<QPair<qint64, qint64>> part = rangeOf(range, size);
    const QByteArray total = QByteArray::number(size);
    // No usable range is not an error: the whole body goes out with 200.
    if (!part) {
        reply(200, body, contentType, {{"Accept-Ranges", "bytes"}});
        return;
    }
    const auto [first, last] = *part;
    if (first > last) {
        // Gives the full size, so the client can ask again for a range that exists.
        reply(416, QByteArray(), contentType, {{"Content-Range", "bytes */" + total}});
        return;
    }
    // Both ends are included, hence the 1: bytes 0 to 99 are 100 bytes.
    reply(206, body.mid(first, last - first + 1), contentType,
          {{"Accept-Ranges", "bytes"},
           {"Content-Range",
            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + total}});
}

// Affects reply, and replyRange through it, but not streamFiller.
void Exchange::setPacing(qint64 piece, int intervalMs, bool stopHalfway)
{
    m_piece = piece;
    m_pieceMs = intervalMs;
    m_stopHalfway = stopHalfway;
}

void Exchange::writeHead(int status, const QByteArray &contentType, qint64 contentLength,
                         const Headers &headers)
{
    if (!m_socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // A set m_contentRange takes the place of the caller's Content-Range on a 206 answer; if it is
    // empty, the answer carries no such header.
    const bool rangeReplaced = status == 206 && m_contentRange;
    for (const auto &[name, value] : headers) {
        if (!rangeReplaced || name.compare("Content-Range", Qt::CaseInsensitive) != 0)
            head += name + ": " + value + "\r\n";
    }
    if (rangeReplaced && !m_contentRange->isEmpty())
        head += "Content-Range: " + *m_contentRange + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += "\r\n";
    m_socket->write(head);
}

void Exchange::writeBody(const QByteArray &bytes)
{
    if (m_socket)
        m_socket->write(bytes);
}

// Bytes already written still go out, because disconnectFromHost waits for pending data before it
// closes.
void Exchange::drop()
{
    // Queued: the HTTP server still reads from the socket after the request handler returns.
    if (m_socket)
        QMetaObject::invokeMethod(m_socket, &QTcpSocket::disconnectFromHost, Qt::QueuedConnection);
}

} // namespace Sim
