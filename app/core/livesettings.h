#pragma once

#include <QObject>

// The operator's choices for what the console keeps current by itself, kept in the settings store.
class LiveSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRefreshSeconds = 30;
    static constexpr int defaultFixAgeMinutes = 10;

    static LiveSettings &instance();

    // How often shown lists and detail pages refresh themselves; 0 is off.
    int refreshSeconds() const;
    void setRefreshSeconds(int seconds);
    // A device watched for location raises an alert once its last GPS fix is older than this.
    int fixAgeMinutes() const;
    void setFixAgeMinutes(int minutes);

Q_SIGNALS:
    void refreshSecondsChanged(int seconds);
    void fixAgeMinutesChanged(int minutes);
};
