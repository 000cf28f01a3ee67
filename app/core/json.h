#pragma once

#include <nlohmann/json.hpp>

// Member order matters when the console writes JSON bodies, so every JSON value keeps it.
using Json = nlohmann::ordered_json;
