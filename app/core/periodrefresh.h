#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// What keeps a task message's figures current while its period runs: a tick at the refresh
// interval the operator chose, none while refreshing is off.
class PeriodRefresh : public QObject
{
    Q_OBJECT

public:
    // Tests shorten the interval (milliseconds; negative: the operator's choice) and judge periods
    // by the local service's clock instead of this machine's.
    static int intervalOverrideMs;
    static std::function<QDateTime()> clock;

    static QDateTime now();
    // 0 when refreshing is off.
    static int intervalMs();
    // A period that ends at that second (since 1970) has not ended yet.
    static bool runs(qint64 endSeconds);

    explicit PeriodRefresh(QObject *parent);

    // Ticks from now on, following the operator's changes of the interval, until stop().
    void start();
    void stop();

Q_SIGNALS:
    void due();

private:
    void restart();

    QTimer m_timer;
    bool m_wanted = false;
};
