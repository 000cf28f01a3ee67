#include "livesettings.h"

#include "common.h"

#include <algorithm>

namespace {

const QString refreshKey = QStringLiteral("live_refresh_seconds");
const QString fixAgeKey = QStringLiteral("live_fix_age_minutes");

// A stored value that is missing, garbled or out of range reads as the default.
int storedInt(const QString &key, int fallback, int least, int most)
{
    const std::optional<QString> text = Common::getConfig(key);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok && value >= least && value <= most ? value : fallback;
}

} // namespace

LiveSettings &LiveSettings::instance()
{
    static LiveSettings settings;
    return settings;
}

int LiveSettings::refreshSeconds() const
{
    return storedInt(refreshKey, defaultRefreshSeconds, 0, 24 * 3600);
}

void LiveSettings::setRefreshSeconds(int seconds)
{
    seconds = std::clamp(seconds, 0, 24 * 3600);
    if (seconds == refreshSeconds())
        return;
    Common::setConfig(refreshKey, QString::number(seconds));
    Q_EMIT refreshSecondsChanged(seconds);
}

int LiveSettings::fixAgeMinutes() const
{
    return storedInt(fixAgeKey, defaultFixAgeMinutes, 1, 7 * 24 * 60);
}

void LiveSettings::setFixAgeMinutes(int minutes)
{
    minutes = std::clamp(minutes, 1, 7 * 24 * 60);
    if (minutes == fixAgeMinutes())
        return;
    Common::setConfig(fixAgeKey, QString::number(minutes));
    Q_EMIT fixAgeMinutesChanged(minutes);
}
