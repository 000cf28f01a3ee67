#pragma once

#include "serviceorigin.h"

#include <QString>

#include <optional>

// The start-up steps that need no window: colours, version, the saved interface language, and the
// service the console talks to.
namespace Startup {

// The "lang" setting read at start-up; before that, the operating system's language.
std::optional<QString> &prevSavedLang();

void prepareCore();

// The service in use: what start-up resolved, or what a sign-in on the login page chose since.
// While it is not valid and not fixed, the login page asks for an address.
const ServiceOrigin &service();
// Makes the origin the one in use; requests go to a valid one (Manager::useService).
void useService(const ServiceOrigin &origin);
// After a sign-in against a typed address: it is saved and stays in use.
void keepSignedInService(const ServiceOrigin &typed);
// The setting that keeps it: "service".
QString savedServiceKey();

} // namespace Startup
