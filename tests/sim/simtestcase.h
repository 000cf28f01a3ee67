/*
 * Gives the service's tests an in-process server and blocking helpers that send it HTTP requests.
 * A helper builds the URL from the server's origin, sends it through the shared network manager
 * and lets await() turn the reply into a plain Answer. The server must be listening before a
 * helper is called. Tokens come from login() by way of tokenFor() and are then passed to call() or
 * post().
 */
#pragma once

#include "simserver.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrl>

using Headers = QList<QPair<QByteArray, QByteArray>>;
using Query = QList<QPair<QString, QString>>;

// The outcome of one request, kept after the reply is gone. Status 0 means that no HTTP answer
// arrived.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Names are compared without regard to case and the first match wins. A missing header and an
    // empty one both give an empty value.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    // A body that is not a JSON object gives an empty object, so a lookup in it falls back to its
    // default.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // 99 stands for a missing or non-numeric "ret", so a broken answer is not taken for success,
    // which is 0.
    int ret() const { return json().value("ret").toInt(99); }
};

// A service in-process and the requests the console sends it, for the service's own tests.
class SimTestCase : public QObject
{
protected:
    Sim::Server m_server;
    QNetworkAccessManager m_network;

    static QString md5(const QString &password)
    {
        return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex();
    }

    // Every pair starts with '&', so the text can only follow an earlier parameter: {{"id",
    // "a&b"}} becomes "&id=a%26b".
    static QString encoded(const Query &query)
    {
        QString text;
        for (const auto &[key, value] : query)
            text += '&' + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        return text;
    }

    // Waits up to 5 s for the reply and takes its outcome.
    static Answer await(QNetworkReply *reply)
    {
        // Nothing is lost between sending and this line, because the reply finishes only once the
        // event loop runs, inside wait().
        QSignalSpy finished(reply, &QNetworkReply::finished);
        Answer answer;
        if (!finished.wait(5000)) {
            answer.error = QNetworkReply::TimeoutError;
        } else {
            answer.error = reply->error();
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = reply->readAll();
            answer.headers = reply->rawHeaderPairs();
        }
        // Deleting the reply also ends a transfer that timed out.
        reply->deleteLater();
        return answer;
    }

    Answer get(const QString &pathAndQuery, const Headers &headers = {})
    {
        QNetworkRequest request(QUrl(m_server.origin() + pathAndQuery));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_network.get(request);
        return await(reply);
    }

    Answer login(const QString &email, const QString &password)
    {
        return get("/api/mini/login.php?username=" + QUrl::toPercentEncoding(email) +
                   "&pwd=" + md5(password) + "&type=1&isToC=1&appv=0.1.0&appp=MAC");
    }

    // A refused login has no "jwt" and gives an empty token.
    QByteArray tokenFor(const QString &email, const QString &password)
    {
        return login(email, password).json().value("jwt").toString().toLatin1();
    }

    Answer post(const QString &method, const QByteArray &token, const Query &query, const QByteArray &body)
    {
        QNetworkRequest request(
            QUrl(m_server.origin() + "/api/mini/api.php?method=" + method + encoded(query)));
        request.setRawHeader("authorization", token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.post(request, body);
        return await(reply);
    }

    Answer call(const QString &method, const QByteArray &token, const Query &query = {})
    {
        return get("/api/mini/api.php?method=" + method + encoded(query), {{"authorization", token}});
    }
};
