#pragma once

#include "background.h"
#include "basepage.h"
#include "webviewmap.h"

class QHBoxLayout;
class QVBoxLayout;

// The state of a location page: its own controls above the service's map page, which fills the
// rest. It owns the map bridge: hidden before the frame leaves the page, disposed with the page.
class LocMapPageState : public BasePageWidgetState
{
    Q_OBJECT
public:
    explicit LocMapPageState(BasePageWidget *page);
    ~LocMapPageState() override;

    WebViewMap *map() const { return m_map; }

protected:
    // The page's controls go here, top to bottom.
    QVBoxLayout *controls() const { return m_controls; }
    // A narrow column at the map's left, as tall as the map.
    void addBesideMap(QWidget *side);
    // The body with the map in place once it can be shown; derived build() sets body to it.
    QWidget *mapBody();
    void initState() override;

private:
    WebViewMap *m_map;
    QWidget *m_body;
    QVBoxLayout *m_column;
    QVBoxLayout *m_controls;
    QHBoxLayout *m_mapRow;
    bool m_mapInitialised = false;
    bool m_mapPlaced = false;
};
