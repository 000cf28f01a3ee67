#include "startup.h"

#include "common.h"
#include "manager.h"
#include "messages.h"
#include "netproxy.h"

namespace Startup {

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

} // namespace Startup
