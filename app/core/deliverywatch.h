#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

// The task messages sent from this console in this run, each looked at once after its period has
// ended: when target devices did not confirm it, the dispatcher gets an alert.
class DeliveryWatch : public QObject
{
    Q_OBJECT

public:
    // The longest wait between two looks at the clock, so that a clock that jumps (a machine
    // woken from sleep, a test's service clock) is noticed soon.
    static int maxWaitMs;
    // How long after its end a message is looked at: the service may start it a little late.
    static constexpr int graceSeconds = 60;
    // The wait before a look that failed is tried again.
    static constexpr int retrySeconds = 30;

    static DeliveryWatch &instance();

    // A message sent a moment ago from the signed-in account. Without its id the history's newest
    // message of that text is taken.
    void track(std::optional<qint64> msgid, const QString &text, const QDateTime &end);
    // Sign-out: every message is forgotten and answers still on their way are dropped.
    void stop();
    int tracked() const { return int(m_sent.size()); }

private:
    DeliveryWatch();

    struct Sent
    {
        qint64 msgid = 0; // 0 while it is being found
        QString text;
        QDateTime end;
        qint64 userId = 0;
        bool asking = false;
        int tries = 0;
        QDateTime retryAt; // after a failed look

        QDateTime due() const;
    };

    void _find(const QString &text);
    void _schedule();
    void _look();
    void _check(Sent &sent);
    void _forget(qint64 msgid);

    QList<Sent> m_sent;
    QTimer m_timer;
    // The receiver of every request of the session; replaced at sign-out.
    std::unique_ptr<QObject> m_session = std::make_unique<QObject>();
};
