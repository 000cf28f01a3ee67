#include "home.h"

#include "messages.h"

namespace {

class HomePageState : public BasePageWidgetState
{
public:
    explicit HomePageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        showBack = false;
        setLoadSucess();
    }

protected:
    void build() override
    {
        showBack = false;
        title = Messages::tr(QStringLiteral("homepage"));
        body = nullptr;
    }
};

} // namespace

HomePage::HomePage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<HomePageState>(this));
}
