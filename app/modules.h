#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// A heavy part of the console (web engine, multimedia) kept in a Qt plugin of its own and opened
// on first use, so that the console starts as light as an empty window.
class Module
{
public:
    // fileName: "libkestrel-mapview.so".
    explicit Module(const char *fileName) : m_fileName(fileName) {}

    // Where the module is looked for, first match wins: next to the application library (build
    // tree), then in its private folder "kestrel" beside it (installed).
    QStringList candidates() const;
    // The module's instance when it provides the interface, loading it on the first call and keeping
    // it for the whole process; nothing when it cannot be loaded.
    template <typename Interface> Interface *instance()
    {
        return qobject_cast<Interface *>(
            load([](QObject *o) { return qobject_cast<Interface *>(o) != nullptr; }));
    }
    // Tests: look only here for the module (an empty path restores the normal search). Has no
    // effect once the module is loaded.
    void setPathForTesting(const QString &path) { m_override = path; }

private:
    QObject *load(const std::function<bool(QObject *)> &provides);

    const char *m_fileName;
    QString m_override;
    QObject *m_loaded = nullptr;
};
