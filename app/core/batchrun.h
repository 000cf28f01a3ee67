#pragma once

#include "servicecall.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// One service request per item of a selection, one after another with a short gap, so that a
// run over hundreds of devices neither floods the service nor holds the event loop. A stop
// sends nothing more; a sign-in that ends (the service asked for a re-login) stops the run too.
// What each item came to stays readable after the run, and as a tab-separated text.
class BatchRun : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Waiting, // not asked yet
        Done,    // the service said ret 0
        Failed,  // the service refused; msg says why
        NotSent, // the run stopped before this item
        LeftOut, // never meant to be sent; msg says why
    };

    struct Item
    {
        qint64 key = 0;
        QString name;
        QString detail; // a second column: the IMEI
        Outcome outcome = Outcome::Waiting;
        QString msg;
    };

    // Sends the request for one item; done must run, bound to receiver, with the answer.
    using Step = std::function<void(const Item &item, QObject *receiver, Done<> done)>;

    BatchRun(QList<Item> items, Step step, QObject *parent = nullptr);

    // Between one answer and the next request; tests and the benchmark set it to 0.
    static int gapMs;

    void start();
    void stop();

    bool isRunning() const { return m_running; }
    bool wasStopped() const { return m_stopped; }
    bool signInEnded() const { return m_signInEnded; }
    const QList<Item> &items() const { return m_items; }
    // Items meant to be sent, and how many of them have an answer.
    int total() const { return m_total; }
    int answered() const { return m_answered; }
    int count(Outcome outcome) const;

    // One line per item: name, detail, outcome, the service's message.
    QString report() const;
    static QString outcomeText(Outcome outcome);

Q_SIGNALS:
    void progressed(int answered, int total);
    void finished();

private:
    void _next();
    void _onAnswer(qsizetype position, const Answer<> &rsp);
    void _finish();

    QList<Item> m_items;
    Step m_step;
    qsizetype m_position = 0;
    int m_total = 0;
    int m_answered = 0;
    bool m_running = false;
    bool m_stopped = false;
    bool m_signInEnded = false;
    bool m_inFlight = false;
};
