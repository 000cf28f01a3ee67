#include "sources.h"

#include <cmath>
#include <numbers>

namespace {

// The compiler would fold these calls with its own exact arithmetic; the reading is what this
// machine's library computes, so every argument is hidden behind a volatile.
double opaque(double x)
{
    volatile double hidden = x;
    return hidden;
}

} // namespace

SourceResult Sources::math()
{
    const double e = std::exp(opaque(1));
    const double e2 = std::exp(opaque(2));
    nlohmann::ordered_json values;
    values["acos"] = std::acos(opaque(0.12312423423423424));
    values["acoshPf"] = std::log(opaque(2e154));
    values["asin"] = std::asin(opaque(0.12312423423423424));
    values["asinhPf"] = std::log(std::sqrt(opaque(2)) + 1);
    values["atan"] = std::atan(opaque(0.5));
    values["atanhPf"] = std::log(opaque(3)) / 2;
    values["sin"] = std::sin(opaque(-1e300));
    // Not the hyperbolic sine: e minus half of 1/e.
    values["sinhPf"] = e - (1 / e) / 2;
    values["cos"] = std::cos(opaque(10.000000000123));
    values["coshPf"] = (e + 1 / e) / 2;
    values["tan"] = std::tan(opaque(-1e300));
    values["tanhPf"] = (e2 - 1) / (e2 + 1);
    values["exp"] = e;
    values["expm1Pf"] = e - 1;
    values["log1pPf"] = std::log(opaque(11));
    values["powPI"] = std::pow(opaque(std::numbers::pi), -100);
    return SourceValue{values};
}
