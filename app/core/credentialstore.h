#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

// One secret per account name in the operating system's credential store. A missing or locked
// store is an ordinary outcome (nothing read, false written), never an error for the operator.
// Results go to callbacks that run only while the receiver lives; a done callback may be empty.
class CredentialStore
{
public:
    explicit CredentialStore(QString service = QStringLiteral("Kestrel Console"));

    const QString &service() const { return m_service; }

    // The secret filed under the account; nothing when there is none or no usable store.
    void read(const QString &account, QObject *receiver,
              std::function<void(const std::optional<QString> &)> done) const;
    // True once the store holds the secret.
    void write(const QString &account, const QString &secret, QObject *receiver,
               std::function<void(bool)> done) const;
    // True once the store holds nothing under the account, also when it held nothing before.
    void remove(const QString &account, QObject *receiver, std::function<void(bool)> done) const;

private:
    QString m_service;
};
