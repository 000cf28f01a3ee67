/*
 * Makes up recorded group talk out of the clock and the current groups, and serves it in three
 * steps: a service method lists the recordings of a day, a POST check reports their sizes, and a
 * download path returns the bytes. Nothing is stored. All three steps go through recordingOf,
 * which works the turns out again from the group id and the day, so a checked size fits the file
 * as long as the groups, members and devices stay the same.
 */
#include "simhttp.h"
#include "simjson.h"
#include "simmethods.h"
#include "simserver.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>

// Recorded talk: one recording per group and day for the last week, in which members of the group
// take turns saying short phrases. The list and the size check only count blocks; the file is
// made when it is asked for.
namespace Sim {

namespace {

// The head holds four letters and the group id; fileOf leaves the other 28 bytes zero.
constexpr qint64 headBytes = 36;
// A block holds its running number at 0, the speaker at 4, the time at 8 and audio from 18 to 147;
// the last 30 bytes stay zero.
constexpr qint64 blockBytes = 178;
constexpr qint64 audioOffset = 18;
constexpr qint64 audioBytes = 130; // ten 13-byte frames, 200 ms
constexpr int daysKept = 7;
// A speaker no device of the account is any more.
constexpr quint32 goneDevice = 29999;

const QString fileRoute = QStringLiteral("/recfile/");
const QString checkRoute = QStringLiteral("/reccheck");

QByteArray amrFrames(const QString &name)
{
    // A missing file and one without frames both give an empty result, which phraseAudio takes as
    // the end of the phrases.
    QFile file(QStringLiteral(":/sim/speech/%1.amr").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().mid(6); // after the "#!AMR\n" magic
}

// The phrases' audio, each padded with silence to whole blocks and followed by a silent block, so
// turns do not run into each other.
const QList<QByteArray> &phraseAudio()
{
    static const QList<QByteArray> phrases = [] {
        const QByteArray silence = amrFrames(QStringLiteral("silence"));
        // The padding and the closing silent block are both cut from this one file, so it has to
        // hold at least one whole block.
        if (silence.size() < audioBytes)
            qFatal("kestrel-sim: built-in speech missing");
        QList<QByteArray> list;
        // Phrases are numbered from 1 without gaps: the first number that has no file ends the
        // list.
        for (int i = 1;; ++i) {
            QByteArray audio = amrFrames(QStringLiteral("phrase%1").arg(i));
            if (audio.isEmpty())
                break;
            // Adding single frames reaches a whole block only if the audio is a multiple of 13
            // bytes. A phrase of 416 bytes gets eight frames to make 520, and the silent block
            // brings it to 650, five blocks.
            while (audio.size() % audioBytes != 0)
                audio += silence.left(13);
            list.append(audio + silence.left(audioBytes));
        }
        return list;
    }();
    return phrases;
}

struct Turn
{
    quint32 speaker = 0;
    qint64 start = 0; // seconds since 1970
    int phrase = 0;
};

struct Recording
{
    QList<Turn> turns;
    qint64 blocks = 0;

    // Ten blocks make 36 + 178 * 10 = 1816 bytes. fileOf allocates exactly this much.
    qint64 size() const { return headBytes + blockBytes * blocks; }
};

QList<Group *> groupsById(Data &data, int userId)
{
    QList<Group *> groups = data.groupsOf(userId);
    // recordingOf uses a group's place in this list, so the order must not depend on how the data
    // keeps its groups.
    std::sort(groups.begin(), groups.end(), [](const Group *a, const Group *b) { return a->id < b->id; });
    return groups;
}

// A device of the account that has left the group, or one that is gone altogether.
quint32 formerMember(Data &data, const Group &group)
{
    for (const Device *device : data.devicesOf(group.userId)) {
        const bool member = std::any_of(group.members.cbegin(), group.members.cend(),
                                        [device](const Member &m) { return m.uid == device->uid; });
        if (!member)
            return quint32(device->uid);
    }
    return goneDevice;
}

// Two in three of the account's groups talked on a day, a different choice each day.
std::optional<Recording> recordingOf(Server &server, const Group &group, QDate day)
{
    const QDate today = chinaToday(server.now());
    // The window is today and the six days before it, counted by the date in China: on the 10th,
    // the 4th is the oldest day served.
    if (!day.isValid() || day > today || day < today.addDays(1 - daysKept))
        return std::nullopt;
    const QList<Group *> groups = groupsById(server.data(), group.userId);
    // The search compares addresses, so the caller must pass the group held in the data; a copy
    // would not be found.
    const qsizetype index = std::find(groups.cbegin(), groups.cend(), &group) - groups.cbegin();
    // The quiet groups move by one place each day. If the day number divides by three, places 0, 3
    // and 6 are quiet, and on the next day places 2, 5 and 8.
    if ((index + day.toJulianDay()) % 3 == 0)
        return std::nullopt;

    // Each choice below mixes this seed with numbers of its own (1, from 10, from 200, from 300).
    // With at most 14 turns these ranges do not meet, so changing one choice leaves the others
    // alone.
    const quint64 seed = mix(quint64(group.id), quint64(day.toJulianDay()));
    QList<quint32> speakers;
    // The same member can be picked more than once. A group without members leaves the list empty,
    // and the former member then says everything.
    for (int k = 0; k < 3 && !group.members.isEmpty(); ++k)
        speakers.append(quint32(group.members.at(qsizetype(mix(seed, 10 + k) % group.members.size())).uid));
    const quint32 former = formerMember(server.data(), group);

    Recording recording;
    const int turns = 8 + int(seed % 7);
    // Talk begins between 07:00 and 16:59:59 China time.
    qint64 time = QDateTime(day, QTime(7, 0), QTimeZone(8 * 3600)).toSecsSinceEpoch() +
                  qint64(mix(seed, 1) % (10 * 3600));
    for (int i = 0; i < turns; ++i) {
        // The third turn goes to the former member, so that every recording has a speaker outside
        // the group.
        const bool formerSpeaks = i == 2 || speakers.isEmpty();
        const int phrase = int(mix(seed, 200 + i) % quint64(phraseAudio().size()));
        recording.turns.append({formerSpeaks ? former : speakers.at(i % speakers.size()), time, phrase});
        const qint64 blocks = phraseAudio().at(phrase).size() / audioBytes;
        recording.blocks += blocks;
        // Five blocks last one second. A phrase of 13 blocks takes 2.6 s and moves the time on by
        // 2 + 5 s plus a pause of up to 239 s, so turns cannot overlap.
        time += blocks / 5 + 5 + qint64(mix(seed, 300 + i) % 240);
    }
    return recording;
}

QByteArray fileOf(const Recording &recording, int gid)
{
    QByteArray bytes(recording.size(), '\0');
    char *data = bytes.data();
    std::copy_n("KREC", 4, data);
    qToLittleEndian<quint32>(quint32(gid), data + 4);
    // Runs on across turns, since it gives both the block's number and its place in the file.
    qint64 index = 0;
    for (const Turn &turn : recording.turns) {
        const QByteArray &audio = phraseAudio().at(turn.phrase);
        for (qint64 k = 0; k < audio.size() / audioBytes; ++k, ++index) {
            char *block = data + headBytes + blockBytes * index;
            qToLittleEndian<quint32>(quint32(index), block);
            qToLittleEndian<quint32>(turn.speaker, block + 4);
            // Whole seconds only, so five blocks in a row share a time: block 7 of a turn is 1400
            // ms in and gets start + 1.
            qToLittleEndian<quint32>(quint32(turn.start + k * 200 / 1000), block + 8);
            std::copy_n(audio.constData() + audioBytes * k, audioBytes, block + audioOffset);
        }
    }
    return bytes;
}

QDate dayOf(const QString &text)
{
    // Text in another form or a day that does not exist gives an invalid date, which recordingOf
    // answers with no recording.
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

Json recordingList(Call &call, QDate day)
{
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    Json groups = Json::array();
    for (Group *group : groupsById(call.server.data(), call.account->userId)) {
        const std::optional<Recording> recording = recordingOf(call.server, *group, day);
        if (!recording)
            continue;
        const QString dlurl =
            call.server.origin() + fileRoute + QStringLiteral("%1/%2.krec").arg(group->id).arg(date);
        // The list is not always up to date with its files: the second entry's size is known only
        // to the check.
        groups.push_back({{"gid", group->id},
                          {"name", group->title.toStdString()},
                          {"date", date.toStdString()},
                          {"size", groups.size() == 1 ? 0 : recording->size()},
                          {"dlurl", dlurl.toStdString()}});
    }
    Json reply = ok();
    reply["groups"] = groups;
    reply["chkurl"] = (call.server.origin() + checkRoute + QStringLiteral("?date=") + date).toStdString();
    return reply;
}

// The body lists group ids, each followed by a comma; a group without a recording gets 0.
void serveCheck(Server &server, const Request &request, Exchange exchange)
{
    // Path handlers are chosen by prefix, so a longer path that begins with this route also
    // arrives here.
    if (request.path != checkRoute) {
        exchange.reply(404, "not found", "text/plain");
        return;
    }
    if (request.verb != u"POST") {
        exchange.reply(405, toBytes(answer(-1, QStringLiteral("the check takes POST"))), "application/json",
                       {{"Allow", "POST"}});
        return;
    }
    const QDate day = dayOf(queryValue(request, QStringLiteral("date")));
    Json sizes = Json::array();
    for (const QByteArray &piece : request.body.split(',')) {
        bool isNumber = false;
        const int gid = piece.trimmed().toInt(&isNumber);
        // The comma after the last id leaves an empty piece: "12,15," splits into three and yields
        // two entries.
        if (!isNumber)
            continue;
        const Group *group = server.data().group(gid);
        const std::optional<Recording> recording = group ? recordingOf(server, *group, day) : std::nullopt;
        sizes.push_back({{"gid", gid}, {"fsize", recording ? recording->size() : 0}});
    }
    exchange.reply(200, toBytes(sizes));
}

void serveFile(Server &server, const Request &request, Exchange exchange)
{
    static const QRegularExpression path(
        QStringLiteral("\\A/recfile/(\\d+)/(\\d{4}-\\d{2}-\\d{2})\\.krec\\z"));
    const QRegularExpressionMatch match = path.match(request.path);
    const Group *group = match.hasMatch() ? server.data().group(match.captured(1).toInt()) : nullptr;
    const std::optional<Recording> recording =
        group ? recordingOf(server, *group, dayOf(match.captured(2))) : std::nullopt;
    // A malformed path, an unknown group and a day without talk all end in the same 404.
    if (!recording) {
        exchange.reply(404, "not found", "text/plain");
        return;
    }
    exchange.reply(200, fileOf(*recording, group->id), "application/octet-stream");
}

} // namespace

void addRecordingMethods(Server &server)
{
    server.addMethod(QStringLiteral("getRecordFileList2"), [](Call &call) {
        const QDate day = dayOf(call.params.value(QStringLiteral("date1")));
        // Only the form of the date is refused here; a valid day outside the week gets a normal
        // reply with an empty list.
        if (!day.isValid())
            return answer(2, QStringLiteral("Invalid date"));
        return recordingList(call, day);
    });
    server.addPathHandler(checkRoute, [&server](const Request &request, Exchange exchange) {
        serveCheck(server, request, exchange);
    });
    server.addPathHandler(fileRoute, [&server](const Request &request, Exchange exchange) {
        serveFile(server, request, exchange);
    });
}

} // namespace Sim
