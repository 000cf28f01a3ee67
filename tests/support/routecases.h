#pragma once

#include "consolefixture.h"
#include "records.h"

#include <QList>
#include <QTest>
#include <QVariant>

#include <functional>

// Every route of the route table, with what each page needs to show its data, for the suites that
// walk them all.
struct RouteCase
{
    const char *route;
    RouteRequest::Params params = {};
    // What the user does first on a page that asks for nothing until told.
    std::function<void(ConsoleFixture &)> act = {};
    QVariant argument = {};
    // Whether opening it sends the service a request before the user does anything: a page that
    // waits for a field or a pick asks nothing, so a fault has nothing to reach on it.
    bool asksOnOpen = true;
};

inline void pickTheOfferedDay(ConsoleFixture &console)
{
    ConsoleFixture::tap(console.find(QStringLiteral("date")));
    QTRY_VERIFY(console.dialog("dateTimePicker"));
    ConsoleFixture::tap(console.dialog("dateTimePicker")->findChild<QWidget *>(QStringLiteral("ok")));
}

// A day of group 501 as the recording list hands it over; the service is running by the time the
// cases are made.
inline QVariant patrolRecording()
{
    REC_ITEM item;
    item.gid = 501;
    item.name = QStringLiteral("Patrol");
    item.date = Common::getNow();
    item.fsize = 26 + 50 * 178;
    item.dlurl = QUrl(Manager::API_BASE).resolved(QUrl(QStringLiteral("/rec/501.krec"))).toString();
    item.calcLength();
    return QVariant::fromValue(item);
}

// The parameters each page needs to load something; ids from the demo data.
inline const QList<RouteCase> &routeCases()
{
    static const QList<RouteCase> cases = {
        {"/", {}, {}, {}, false},
        {"/login", {}, {}, {}, false},
        {"/reg", {}},
        {"/forgetpwd", {}, {}, {}, false},
        {"/resetpwd", {}, {}, {}, false},
        {"/home", {}},
        {"/setting", {}, {}, {}, false},
        {"/alerts", {}, {}, {}, false},
        {"/devicelist", {}},
        {"/devicelist", {{"selMode", "true"}}},
        {"/devdetail", {{"iccid", "864731040001005"}}},
        {"/adddevice", {}, {}, {}, false},
        {"/updateDevGroup", {{"uid", "20001"}}},
        {"/grouplist", {}},
        {"/grouplist", {{"selMode", "true"}}},
        {"/addgroup", {}, {}, {}, false},
        {"/member", {{"gid", "501"}, {"gname", "Patrol"}}},
        {"/membershare", {{"gid", "88"}, {"gname", "Harbour"}, {"token", "123456"}}},
        {"/cellloc", {}, {}, {}, false},
        {"/gps", {}, {}, {}, false},
        {"/track", {}, {}, {}, false},
        {"/recordlist", {}, pickTheOfferedDay},
        {"/playback", {}, {}, patrolRecording()},
        {"/sendmsg", {}, {}, {}, false},
        {"/msghistory", {}},
        {"/msghistorydetail", {}},
        {"/nowebview2", {}, {}, {}, false},
        {"/error", {}, {}, {}, false},
    };
    return cases;
}

// The routes the table covers, each once and sorted, to hold against the navigator's.
inline QStringList coveredRoutes()
{
    QStringList covered;
    for (const RouteCase &route : routeCases())
        covered.append(QString::fromLatin1(route.route));
    covered.removeDuplicates();
    covered.sort();
    return covered;
}
