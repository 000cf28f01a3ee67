/*
 * Draws a page inside the desktop frame: side menu on the left, then a white panel with header,
 * body and bottom bar. A page hands its state to setPageState, which draws at once and queues
 * initState. Each redraw runs the state's build() first, then moves the fields it set into the
 * layouts, so a page changes its fields and asks for a redraw instead of touching the frame.
 * setState() leaves the side menu alone; an event on the bus refreshes it too. The back control
 * goes through goBack, the optional beforeBack hook and _back.
 */
#include "basepage.h"

#include "common.h"
#include "const.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "shortcuts.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/mycirclebutton.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/roundedpanel.h"
#include "ui/titlebar.h"
#include "ui/windowbuttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The nine menu pages: their back control leads home, wherever they were opened from.
const QStringList menuRoutes{"/addgroup", "/adddevice", "/grouplist", "/devicelist", "/sendmsg",
                             "/cellloc",  "/gps",       "/track",     "/recordlist"};

QPixmap backArrowPixmap()
{
    QPixmap pixmap = Pixmaps::canvas(QSize(24, 24));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    // The head's tip at (4, 12) lies one unit left of the shaft's start, and each arm runs 7
    // across and 7 up or down, which makes 45 degrees.
    p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
    return pixmap;
}

QWidget *backControl(std::function<void()> action)
{
    auto *arrow = new QLabel;
    arrow->setPixmap(backArrowPixmap());
    arrow->setFixedSize(24, 24);
    auto *button = new MyCircleButton(arrow, std::move(action), MyCircleButtonOptions{{}, false, 32});
    button->setObjectName(QStringLiteral("back"));
    button->setAccessibleNameKey(QStringLiteral("back"));
    button->setToolTip(Shortcuts::tip(Messages::tr(QStringLiteral("back")), Shortcuts::Id::Back));
    // The shortcut clicks the button instead of calling the action, so key and mouse take the same
    // path.
    Shortcuts::bind(Shortcuts::Id::Back, button, [button] { button->click(); });
    return button;
}

} // namespace

QString toString(DL state)
{
    switch (state) {
    case DL::LOADING:
        return QStringLiteral("DL.LOADING");
    case DL::SUCCESS:
        return QStringLiteral("DL.SUCCESS");
    case DL::FAILED:
        return QStringLiteral("DL.FAILED");
    }
    return QString();
}

// The state is a QObject child of the page and is also held by the page's unique_ptr. The pointer
// is destroyed first, as a member of BasePageWidget, and that takes the state out of the child
// list before the QObject base deletes the children.
BasePageWidgetState::BasePageWidgetState(BasePageWidget *page) : QObject(page), m_page(page) {}

const RouteRequest &BasePageWidgetState::request() const
{
    return m_page->request();
}

// With fresh false just the fields change, and the caller redraws later or is already inside a
// redraw. A call without msg also clears the message of an earlier call.
void BasePageWidgetState::setLoading(bool fresh, const std::optional<QString> &msg)
{
    loadState = DL::LOADING;
    loadMessage = msg;
    if (fresh)
        setState();
}

void BasePageWidgetState::setLoadSucess(bool fresh)
{
    loadState = DL::SUCCESS;
    // A message left from loading would otherwise replace the "empty" text, since getLoadWidget
    // lets loadMessage win over the text of the state.
    loadMessage.reset();
    if (fresh)
        setState();
}

void BasePageWidgetState::setLoadFailed(bool fresh)
{
    loadState = DL::FAILED;
    loadMessage.reset();
    if (fresh)
        setState();
}

QWidget *BasePageWidgetState::getLoadWidget(std::optional<qsizetype> listSize)
{
    QString text;
    switch (loadState) {
    case DL::FAILED:
        text = Messages::tr(QStringLiteral("failed"));
        break;
    case DL::LOADING:
        text = Messages::tr(QStringLiteral("loading"));
        break;
    case DL::SUCCESS:
        // A missing size compares unequal to 0, so it counts as a list with content: no size or 3
        // gives nullptr and the page shows its body, 0 goes on to the "empty" text.
        if (listSize != 0)
            return nullptr;
        text = Messages::tr(QStringLiteral("empty"));
        break;
    }
    if (loadMessage)
        text = *loadMessage;
    // One label is made on first need and reused, so a page that sets it as body keeps the same
    // widget while the text changes, and placeInto has nothing to swap.
    if (!m_status) {
        m_status = plainLabel(QString(), 12, Palette::secondaryText);
        m_status->setObjectName(QStringLiteral("loadStatus"));
        m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_status->setContentsMargins(0, 12, 0, 0);
        m_status->setWordWrap(true);
    }
    m_status->setText(text);
    return m_status;
}

SideMenu *BasePageWidgetState::getLeftMenu()
{
    return new SideMenu([this](const QString &route) { _goPage(route); }, [this] { _setting(); });
}

void BasePageWidgetState::_goPage(const QString &route)
{
    if (Navigator *navigator = Navigator::instance())
        navigator->replace(route);
}

void BasePageWidgetState::_setting()
{
    if (Navigator *navigator = Navigator::instance())
        navigator->open(QStringLiteral("/setting"));
}

void BasePageWidgetState::_back(const QVariant &result)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        return;
    // The route name must match an entry exactly. From "/gps" the control goes home and the result
    // is dropped; from "/setting", which is not in the list, the result goes to the navigator.
    if (menuRoutes.contains(request().name()))
        Common::gotoHome();
    else
        navigator->back(result);
}

// Must not be reached from build(), directly or through a setLoad call with fresh true: redraw
// calls build(), so the two would recurse without end.
void BasePageWidgetState::setState()
{
    m_page->redraw(false);
}

BasePageWidget::BasePageWidget(const RouteRequest &request, QWidget *parent) : Page(request, parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PAGE_BODY_COLOR);
    setPalette(palette);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *menuPanel = new QWidget(this);
    menuPanel->setFixedWidth(250);
    m_menuArea = new QVBoxLayout(menuPanel);
    m_menuArea->setContentsMargins(12, 12, 12, 12);
    row->addWidget(menuPanel);

    auto *content = new RoundedPanel(Qt::white, CornerRadii::all(12), this);
    content->setObjectName(QStringLiteral("contentPanel"));
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    m_header = new QWidget(content);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setFixedHeight(56);
    m_headerRow = new QHBoxLayout(m_header);
    // The 12 above and below leave 32 of the header's 56 for its controls.
    m_headerRow->setContentsMargins(12, 12, 12, 12);
    m_headerRow->setSpacing(0);
    contentColumn->addWidget(m_header);
    contentColumn->addWidget(new MyDivider(0, 0, content));
    m_bodyArea = new QVBoxLayout;
    m_bodyArea->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(m_bodyArea, 1);
    // Hidden from the start because it is in no layout yet; as a visible child it would lie over
    // the panel's corner.
    m_emptyBody = new QWidget(content);
    m_emptyBody->hide();
    m_bottomArea = new QVBoxLayout;
    m_bottomArea->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(m_bottomArea);

    auto *contentMargin = new QVBoxLayout;
    // No margin on the left: the menu area's own right margin of 12 already makes that gap.
    contentMargin->setContentsMargins(0, 12, 12, 12);
    contentMargin->addWidget(content);
    row->addLayout(contentMargin, 1);
    root->addLayout(row, 1);

    // Every event on the bus redraws the page: a language switch or a rename shows at once. The
    // side menu changes in place what the event changed.
    connect(&Manager::instance().eventBus, &EventBus::posted, this, [this] { redraw(true); });
}

BasePageWidget::~BasePageWidget() = default;

// Takes ownership of the state. build() runs inside this call, so what it uses must exist by then,
// while initState is queued and runs from the event loop, after the page's constructor has
// returned. With the state as context, the queued call is dropped if the state goes first.
void BasePageWidget::setPageState(std::unique_ptr<BasePageWidgetState> state)
{
    m_state = std::move(state);
    redraw(true);
    QMetaObject::invokeMethod(
        m_state.get(), [s = m_state.get()] { s->initState(); }, Qt::QueuedConnection);
}

void BasePageWidget::goBack()
{
    BasePageWidgetState *s = m_state.get();
    // The hook may keep proceed and call it much later, for instance after a dialog, so it checks
    // that the page still lives. backResult is read at that moment, which lets the hook still
    // change it. A hook that never calls proceed keeps the page open.
    const auto proceed = [page = QPointer<BasePageWidget>(this)] {
        if (page)
            page->m_state->_back(page->m_state->backResult);
    };
    if (s->beforeBack)
        s->beforeBack(proceed);
    else
        proceed();
}

QList<QWidget *> BasePageWidget::focusParts() const
{
    // Entries can be null, such as the bottom bar of a page that sets none.
    return {m_sideMenu, m_header, m_body, m_bottomBar};
}

void BasePageWidget::redraw(bool chrome)
{
    if (!m_state)
        return;
    // Comes first because everything below reads the fields it sets.
    m_state->build();
    if (chrome)
        drawChrome();
    drawHeader();
    // Without a body an empty one keeps the header at the top.
    placeInto(m_bodyArea, m_body, m_state->body ? m_state->body : m_emptyBody);
    placeInto(m_bottomArea, m_bottomBar, m_state->bottomBar);
    // 56 high, unless the bar holds more than one row: then it grows upwards rather than cutting
    // its content, and the body ends above it.
    if (m_bottomBar) {
        // With the fixed policy the bar takes its size hint but no less than 56: a hint of 40
        // gives 56, a hint of 90 gives 90.
        m_bottomBar->setMinimumHeight(56);
        m_bottomBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    orderFocusChainLater();
}

void BasePageWidget::drawChrome()
{
    // The menu is made by the state, which the constructor does not have yet, so the first redraw
    // with chrome creates it and later ones refresh it.
    if (m_sideMenu) {
        m_sideMenu->refresh();
        return;
    }
    m_sideMenu = m_state->getLeftMenu();
    m_menuArea->addWidget(m_sideMenu);
}

void BasePageWidget::drawHeader()
{
    // The back control and the title belong to the frame; the actions to the page.
    while (QLayoutItem *item = m_headerRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Back control and title are made anew on each redraw, the page's actions are kept and
            // just hidden. deleteLater is needed because a redraw may start inside the back
            // button's own click.
            if (w->property("frameOwned").toBool())
                w->deleteLater();
            else
                w->hide();
        }
        // takeAt hands the item over to the caller; deleting it leaves the widget alive.
        delete item;
    }
    if (m_state->showBack) {
        QWidget *back = backControl([this] { goBack(); });
        back->setProperty("frameOwned", true);
        m_headerRow->addWidget(back);
        m_headerRow->addSpacing(14);
    }
    auto *title = new ElidedLabel(m_state->title.value_or(QString()), 18, Qt::black);
    title->setObjectName(QStringLiteral("title"));
    title->setProperty("frameOwned", true);
    m_headerRow->addWidget(title);
    m_headerRow->addStretch(1);
    for (qsizetype i = 0; i < m_state->headerActions.size(); ++i) {
        QWidget *action = m_state->headerActions.at(i);
        // Actions side by side keep apart, so each reads as its own button.
        if (i > 0)
            m_headerRow->addSpacing(8);
        // Actions were hidden above, and a change of parent hides a widget too, so each must be
        // shown again. One that the page dropped from the list stays hidden.
        action->setParent(m_header);
        m_headerRow->addWidget(action);
        action->show();
    }
}

// A widget that gives way stays a hidden child of the panel, so the page can bring it back later.
// Since current is a QPointer, a widget deleted in the meantime reads as null and is skipped.
void BasePageWidget::placeInto(QVBoxLayout *area, QPointer<QWidget> &current, QWidget *next)
{
    if (current == next) {
        if (next)
            next->show();
        return;
    }
    if (current) {
        area->removeWidget(current);
        current->hide();
    }
    current = next;
    if (next) {
        area->addWidget(next);
        next->show();
    }
}

// The arrow calls the navigator directly, so the beforeBack hook, the back result and the rule for
// menu routes do not apply here.
MyAppBar::MyAppBar(const QString &title, QWidget *parent) : TitleBar(44, BACKGROUD_COLOR, parent)
{
    content()->setContentsMargins(0, 0, 0, 0);
    QWidget *back = backControl([] {
        if (Navigator *navigator = Navigator::instance())
            navigator->back();
    });
    // The back arrow sits in a box as wide as the window buttons, so the title stays centred.
    auto *leading = new QWidget(this);
    leading->setFixedWidth(windowButtons()->sizeHint().width() - 8);
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(back, 0, Qt::AlignLeft | Qt::AlignVCenter);
    content()->addWidget(leading);
    auto *label = new ElidedLabel(title, 20, Qt::black);
    label->setObjectName(QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    content()->addWidget(label, 1);
}
