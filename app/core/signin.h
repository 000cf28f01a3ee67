#pragma once

#include "manager.h"

#include <QString>

class QObject;

// Signing in to the service, the one way the console, its tests and its tools do it. A sign-in
// names the service it goes to (its origin); without one it goes to the service in use.
namespace SignIn {

// What goes out as "pwd" for a typed password: the MD5 digest of its UTF-8 bytes, whatever its
// length ("" stays ""). Only a remembered digest goes out as it is, through loginWithValue.
QString passwordValue(const QString &typed);

// The login address; every value in it is percent-encoded, so no typed character adds a parameter.
QString loginAddress(const QString &origin, const QString &account, const QString &passwordValue);
QString loginAddress(const QString &account, const QString &passwordValue);

// Copies the reply's members into the signed-in state of Manager; the token is the service's at origin.
void setLoginRsp(const Envelope &rsp, const QString &origin);

// Sends the login request for the account and a typed password. On success the signed-in state
// is filled before done runs; on failure it stays as it was. done runs only while receiver lives.
void login(const QString &account, const QString &password, QObject *receiver, EnvelopeCallback done);

// The same with the password value as it goes out (a remembered digest, or passwordValue's
// result), at the service of that origin. It carries no token of another service, and the
// service in use stays as it is: the caller moves to the new one on success.
void loginWithValue(const QString &origin, const QString &account, const QString &passwordValue,
                    QObject *receiver, EnvelopeCallback done);

} // namespace SignIn
