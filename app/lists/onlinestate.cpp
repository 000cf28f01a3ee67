/*
 * Settles a device's online state by one rule for both functions: what Presence holds for the uid
 * decides, and the caller's answered value counts only when Presence has nothing.
 */
#include "onlinestate.h"

#include "messages.h"
#include "presence.h"
#include "ui/palette.h"

namespace OnlineState {

namespace {
const QColor onlineGreen{0xFF2E7D32};
}

bool online(qint64 uid, bool answered)
{
    const std::optional<Presence::State> seen = Presence::instance().state(uid);
    return seen ? seen->online : answered;
}

Shown of(qint64 uid, bool answered)
{
    const std::optional<Presence::State> seen = Presence::instance().state(uid);
    Shown shown;
    shown.online = seen ? seen->online : answered;
    if (shown.online) {
        shown.text = Messages::tr(QStringLiteral("online"));
        shown.colour = onlineGreen;
    } else {
        shown.colour = Palette::grey;
        // The time needs both a Presence entry and a recorded moment; a device that is offline
        // only by answered gets the plain word.
        shown.text = seen && seen->offlineSince
                         ? Messages::tr(QStringLiteral("offline_since"))
                               .arg(seen->offlineSince->toString(QStringLiteral("HH:mm")))
                         : Messages::tr(QStringLiteral("offline"));
    }
    return shown;
}

} // namespace OnlineState
