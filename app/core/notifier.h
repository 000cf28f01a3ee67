#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

struct Alert;

// Tells the desktop about new alerts through its notification service on the session bus. An
// entry counted again replaces its notification rather than adding one; an acknowledged entry's
// notification is closed. Without a notification service the console goes on as before: the
// alert panel holds everything, and the log says so once.
class Notifier : public QObject
{
    Q_OBJECT

public:
    static Notifier &instance();

    // What clicking a notification does with its alert (the GUI brings the console to the front).
    void setOnActivated(std::function<void(const Alert &)> activated);

private:
    Notifier();
    void notify(int row);
    void onChanged(int row);
    void closeFor(quint64 alertId);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    std::function<void(const Alert &)> m_activated;
    QHash<quint64, uint> m_shown;     // alert id -> notification id
    QHash<quint64, int> m_shownCount; // the count a notification shows
    QHash<uint, quint64> m_alertOf;
    bool m_toldMissing = false;
};
