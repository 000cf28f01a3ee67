#pragma once

#include <QString>

#include <optional>

// The start-up steps that need no window: colours, version, and the saved interface language.
namespace Startup {

// The "lang" setting read at start-up; before that, the operating system's language.
std::optional<QString> &prevSavedLang();

void prepareCore();

} // namespace Startup
