#include "mysetting.h"

#include "messages.h"

namespace {

class SettingPageState : public BasePageWidgetState
{
public:
    explicit SettingPageState(BasePageWidget *page) : BasePageWidgetState(page) { setLoadSucess(); }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("setting"));
        body = getLoadWidget(0);
    }
};

} // namespace

SettingPage::SettingPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<SettingPageState>(this));
}
