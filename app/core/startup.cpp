#include "startup.h"

#include "common.h"
#include "manager.h"
#include "messages.h"
#include "netproxy.h"

namespace Startup {

namespace {

ServiceOrigin &currentService()
{
    static ServiceOrigin origin;
    return origin;
}

} // namespace

std::optional<QString> &prevSavedLang()
{
    static std::optional<QString> lang = Messages::systemLocale().languageCode;
    return lang;
}

void prepareCore()
{
    Manager::init();
    NetProxy::useSystemSettings();
    Manager::instance().appVersion = QStringLiteral(KESTREL_VERSION);
    prevSavedLang() = Common::getConfig(QStringLiteral("lang"));
    // A saved language alone, without a country; otherwise the system's locale.
    if (prevSavedLang() && !prevSavedLang()->isEmpty())
        Messages::setCurrentLocale(Messages::InterfaceLocale{*prevSavedLang(), QString()});
    else
        Messages::setCurrentLocale(Messages::systemLocale());
}

const ServiceOrigin &service()
{
    return currentService();
}

void useService(const ServiceOrigin &origin)
{
    currentService() = origin;
    if (origin.isValid())
        Manager::useService(origin.origin);
}

void keepSignedInService(const ServiceOrigin &typed)
{
    Common::setConfig(savedServiceKey(), typed.origin);
    ServiceOrigin saved = typed;
    saved.source = ServiceOrigin::Source::Setting;
    useService(saved);
}

QString savedServiceKey()
{
    return QStringLiteral("service");
}

} // namespace Startup
