#include "periodrefresh.h"

#include "livesettings.h"

int PeriodRefresh::intervalOverrideMs = -1;
std::function<QDateTime()> PeriodRefresh::clock;

QDateTime PeriodRefresh::now()
{
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

int PeriodRefresh::intervalMs()
{
    return intervalOverrideMs >= 0 ? intervalOverrideMs : LiveSettings::instance().refreshSeconds() * 1000;
}

bool PeriodRefresh::runs(qint64 endSeconds)
{
    return now().toSecsSinceEpoch() < endSeconds;
}

PeriodRefresh::PeriodRefresh(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PeriodRefresh::due);
    connect(&LiveSettings::instance(), &LiveSettings::refreshSecondsChanged, this, &PeriodRefresh::restart);
}

void PeriodRefresh::start()
{
    m_wanted = true;
    restart();
}

void PeriodRefresh::stop()
{
    m_wanted = false;
    m_timer.stop();
}

void PeriodRefresh::restart()
{
    const int interval = intervalMs();
    if (!m_wanted || interval <= 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(interval);
}
