#pragma once

#include "manager.h"

#include <QString>

class QObject;

// Signing in to the service, the one way the console, its tests and its tools do it.
namespace SignIn {

// What goes out as "pwd": the MD5 digest of a typed password of 1 to 31 characters; a text of 32
// or more (a remembered digest) as it is. Applying it twice changes nothing.
QString passwordValue(const QString &password);

// The login address; every value in it is percent-encoded, so no typed character adds a parameter.
QString loginAddress(const QString &account, const QString &passwordValue);

// Copies the reply's members into the signed-in state of Manager.
void setLoginRsp(const Envelope &rsp);

// Sends the login request for the account and password (or remembered digest). On success the
// signed-in state is filled before done runs; on failure it stays as it was. done runs only while
// receiver lives.
void login(const QString &account, const QString &password, QObject *receiver, EnvelopeCallback done);

} // namespace SignIn
