#include "routes.h"

#include "errorpage.h"
#include "home.h"
#include "mylogin.h"
#include "mysetting.h"
#include "navigator.h"
#include "page/adddevice.h"
#include "page/addgroup.h"
#include "page/devicedetail.h"
#include "page/devicelist.h"
#include "page/forgetpwd.h"
#include "page/grouplist.h"
#include "page/groupmember.h"
#include "page/loccelllocation.h"
#include "page/locgpslocation.h"
#include "page/locgpstrack.h"
#include "page/memberlistwithshare.h"
#include "page/msghistory.h"
#include "page/alertpanel.h"
#include "page/msghistorydetail.h"
#include "page/nowebview2.h"
#include "page/recordlist.h"
#include "page/recordplay.h"
#include "page/regaccount.h"
#include "page/resetpwd.h"
#include "page/sendmsg.h"
#include "page/setdevicegroup.h"

namespace {

// P must derive from Page and be constructible from a RouteRequest alone. The full class
// definition is needed here, which is why each page's header is included above.
template <typename P> Navigator::Factory pageOf()
{
    // The page is made without a parent; whoever calls the factory takes it over.
    return [](const RouteRequest &request) -> Page * { return new P(request); };
}

} // namespace

namespace Routers {

void install(Navigator &navigator)
{
    navigator.registerRoute(QStringLiteral("/"), pageOf<LoginPage>());
    navigator.registerRoute(QStringLiteral("/login"), pageOf<LoginPage>());
    navigator.registerRoute(QStringLiteral("/reg"), pageOf<RegAccountPage>());
    navigator.registerRoute(QStringLiteral("/home"), pageOf<HomePage>());
    navigator.registerRoute(QStringLiteral("/cellloc"), pageOf<LocCellLocationPage>());
    navigator.registerRoute(QStringLiteral("/gps"), pageOf<LocGpsLocationPage>());
    navigator.registerRoute(QStringLiteral("/track"), pageOf<LocGpsTrackPage>());
    navigator.registerRoute(QStringLiteral("/recordlist"), pageOf<RecordListPage>());
    navigator.registerRoute(QStringLiteral("/playback"), pageOf<RecordPlayPage>());
    navigator.registerRoute(QStringLiteral("/addgroup"), pageOf<AddGroupPage>());
    navigator.registerRoute(QStringLiteral("/adddevice"), pageOf<AddDevicePage>());
    navigator.registerRoute(QStringLiteral("/grouplist"), [](const RouteRequest &request) -> Page * {
        return GroupListPage::create(request);
    });
    navigator.registerRoute(QStringLiteral("/devicelist"), [](const RouteRequest &request) -> Page * {
        return DeviceListPage::create(request);
    });
    navigator.registerRoute(QStringLiteral("/devdetail"), pageOf<DeviceDetailPage>());
    navigator.registerRoute(QStringLiteral("/member"), pageOf<GroupMemberPage>());
    navigator.registerRoute(QStringLiteral("/sendmsg"), pageOf<SendMsgPage>());
    navigator.registerRoute(QStringLiteral("/msghistory"), pageOf<MsgHistoryPage>());
    navigator.registerRoute(QStringLiteral("/msghistorydetail"), pageOf<MsgHistoryDetailPage>());
    navigator.registerRoute(QStringLiteral("/updateDevGroup"), pageOf<SetDeviceGroupPage>());
    navigator.registerRoute(QStringLiteral("/membershare"), pageOf<MemberListWithSharePage>());
    navigator.registerRoute(QStringLiteral("/resetpwd"), pageOf<ResetPwdPage>());
    navigator.registerRoute(QStringLiteral("/forgetpwd"), pageOf<ForgetPwdPage>());
    navigator.registerRoute(QStringLiteral("/setting"), pageOf<SettingPage>());
    navigator.registerRoute(QStringLiteral("/alerts"), pageOf<AlertPanelPage>());
    navigator.registerRoute(QStringLiteral("/nowebview2"), pageOf<NoWebView2Page>());
    navigator.registerRoute(QStringLiteral("/error"), pageOf<ErrorPage>());
    navigator.setUnknownRoute(pageOf<ErrorPage>());
}

} // namespace Routers
