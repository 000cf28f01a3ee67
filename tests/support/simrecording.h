#pragma once

#include "simserver.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>

// A day's recording file as the local service serves it: members of a group saying phrases, real
// speech encoded as AMR-NB. Empty when the service serves none.
inline QByteArray fetchSimRecording(Sim::Server &server)
{
    const QDateTime now(QDate(2025, 8, 3), QTime(10, 15), QTimeZone(8 * 3600));
    server.setNow(now);
    server.loadSeed();
    QNetworkAccessManager network;
    // Not every group talks every day; one of any two days in a row has talk.
    for (int back = 0; back < 7; ++back) {
        const QString day = now.date().addDays(-back).toString(QStringLiteral("yyyy-MM-dd"));
        QNetworkReply *reply = network.get(
            QNetworkRequest(QUrl(server.origin() + QStringLiteral("/recfile/501/%1.krec").arg(day))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        const bool found = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (found)
            return body;
    }
    return {};
}
