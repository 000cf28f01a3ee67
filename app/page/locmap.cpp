#include "locmap.h"

#include "common.h"
#include "navigator.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

LocMapPageState::LocMapPageState(BasePageWidget *page)
    : BasePageWidgetState(page), m_map(new WebViewMap(this)), m_body(new QWidget(page))
{
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(12);
    m_controls = new QVBoxLayout;
    m_controls->setSpacing(12);
    m_column->addLayout(m_controls);
    m_mapRow = new QHBoxLayout;
    m_mapRow->setSpacing(12);
    m_mapRow->addStretch(1);
    m_column->addLayout(m_mapRow, 1);
}

LocMapPageState::~LocMapPageState()
{
    m_map->dispose();
}

void LocMapPageState::initState()
{
    beforeBack = [this](std::function<void()> proceed) {
        m_map->hide();
        setState();
        proceed();
    };
    m_map->initMap(this, [this](bool available) {
        // Unavailable, the map area tells so until the runtime page opens.
        m_mapInitialised = true;
        setState();
        if (available)
            return;
        Common::delayRun(this, [] {
            if (Navigator *navigator = Navigator::instance())
                navigator->open(QStringLiteral("/nowebview2"));
        });
    });
}

void LocMapPageState::addBesideMap(QWidget *side)
{
    // In front of the stretch or the map, which stays last.
    m_mapRow->insertWidget(m_mapRow->count() - 1, side);
}

QWidget *LocMapPageState::mapBody()
{
    if (!m_mapInitialised)
        return m_body;
    // Asked on every build, so that a text in the map area follows the language.
    QWidget *view = m_map->getMapWdiget([this] { setState(); });
    if (view && !m_mapPlaced) {
        m_mapPlaced = true;
        // The map takes the stretch's place and with it the rest of the page.
        delete m_mapRow->takeAt(m_mapRow->count() - 1);
        m_mapRow->addWidget(view, 1);
    }
    return m_body;
}
