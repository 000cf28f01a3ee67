/*
 * Gives a route a page with a translated title: the state reports itself loaded at once and keeps
 * the title's key, not its text, so each build translates it afresh.
 */
#include "placeholder.h"

#include "messages.h"

namespace {

class PlaceholderPageState : public BasePageWidgetState
{
public:
    PlaceholderPageState(BasePageWidget *page, const QString &titleKey)
        : BasePageWidgetState(page), m_titleKey(titleKey)
    {
        setLoadSucess();
    }

protected:
    void build() override
    {
        title = Messages::tr(m_titleKey);
        body = getLoadWidget(0);
    }

private:
    QString m_titleKey;
};

} // namespace

PlaceholderPage::PlaceholderPage(const RouteRequest &request, const QString &titleKey, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<PlaceholderPageState>(this, titleKey));
}
