/*
 * Reads the system locale, which QLocale::setDefault does not change, into nested arrays.
 */
#include "sources.h"

#include <QLocale>

SourceResult Sources::locale()
{
    using Json = nlohmann::ordered_json;
    return SourceValue{Json::array({Json::array({QLocale::system().name().toStdString()})})};
}
