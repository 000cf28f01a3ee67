#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One console per user: a later start hands its arguments to the running console, which raises its
// window, and ends. The socket lives in the user's runtime folder and admits the user alone.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        Primary,   // this is the running console: it listens for later starts
        Secondary, // another console runs and has the arguments: end now
        Alone,     // neither reachable nor able to listen: run without the guard
    };

    // The socket's path in the user's runtime folder.
    static QString defaultName();

    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);

    // Blocks before any window exists: about a second, longer only while another start claims at
    // the same moment. The claim is guarded by a lock on a file beside the socket.
    Role claim(const QStringList &arguments);

Q_SIGNALS:
    // A later start asked for the window; it handed over these arguments.
    void activated(const QStringList &arguments);

private:
    // Hands the arguments to a console listening on the socket; false when none answers.
    bool ask(const QStringList &arguments);
    void accept();

    QString m_name;
    QLocalServer m_server;
};
