#pragma once

#include "page.h"
#include "sidemenu.h"
#include "ui/titlebar.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class BasePageWidget;

// Load state of a frame page; drives the shared status text.
enum class DL
{
    LOADING,
    SUCCESS,
    FAILED
};
QString toString(DL state); // "DL.LOADING" ...

// The state of a page drawn in the desktop frame: the fields a page sets in its drawing step, and
// the operations every page uses. Each page derives its own state from this one.
class BasePageWidgetState : public QObject
{
    Q_OBJECT
public:
    explicit BasePageWidgetState(BasePageWidget *page);

    // The frame's fields; a page sets them in build().
    DL loadState = DL::LOADING;
    std::optional<QString> loadMessage;
    bool showBack = true;
    QWidget *body = nullptr; // owned by the page; hidden, not deleted, when another takes its place
    std::optional<QString> title;
    QWidget *bottomBar = nullptr;
    QVariant backResult;
    QList<QWidget *> headerActions;
    // Runs before the back control navigates; the page calls proceed when it is ready.
    std::function<void(std::function<void()> proceed)> beforeBack;

    void setLoading(bool fresh = false, const std::optional<QString> &msg = std::nullopt);
    void setLoadSucess(bool fresh = false);
    void setLoadFailed(bool fresh = false);
    // The status text, or nothing when the page should show its body. Pass the size of the list
    // the body shows, so an empty one reads "Empty".
    QWidget *getLoadWidget(std::optional<qsizetype> listSize = std::nullopt);
    SideMenu *getLeftMenu();

    void _goPage(const QString &route);
    void _setting();
    void _back(const QVariant &result = {});

    // Redraws the page and its frame.
    void setState();

    BasePageWidget *page() const { return m_page; }
    const RouteRequest &request() const;

protected:
    // The page's drawing step: set the frame fields, update the body.
    virtual void build() = 0;
    // Runs once, right after the first frame was drawn.
    virtual void initState() {}

private:
    friend class BasePageWidget;
    BasePageWidget *m_page;
    QLabel *m_status = nullptr;
};

// A page drawn in the desktop frame under the window's title bar: side menu, and a content panel
// with the header, the body and the optional bottom bar.
class BasePageWidget : public Page
{
    Q_OBJECT
public:
    explicit BasePageWidget(const RouteRequest &request, QWidget *parent = nullptr);
    ~BasePageWidget() override;

    BasePageWidgetState *state() const { return m_state.get(); }
    // Back control: the before-back hook, then _back with the back result.
    void goBack();

    QWidget *header() const { return m_header; }
    SideMenu *sideMenu() const { return m_sideMenu; }

protected:
    // The side menu, then the header, the body and the bottom bar.
    QList<QWidget *> focusParts() const override;
    // Pages call this once from their constructor.
    void setPageState(std::unique_ptr<BasePageWidgetState> state);

private:
    friend class BasePageWidgetState;
    void redraw(bool chrome);
    void drawChrome();
    void drawHeader();
    void placeInto(QVBoxLayout *area, QPointer<QWidget> &current, QWidget *next);

    std::unique_ptr<BasePageWidgetState> m_state;
    QVBoxLayout *m_menuArea = nullptr;
    SideMenu *m_sideMenu = nullptr;
    QWidget *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QVBoxLayout *m_bodyArea = nullptr;
    QVBoxLayout *m_bottomArea = nullptr;
    QWidget *m_emptyBody = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_bottomBar;
    QList<QPointer<QWidget>> m_actions;
};

// The simpler bar of the registration, password recovery and shared-group pages: centred title,
// a back arrow that goes back without a value, and the window buttons; it moves the window like
// the title bar it replaces.
class MyAppBar : public TitleBar
{
    Q_OBJECT
public:
    explicit MyAppBar(const QString &title, QWidget *parent = nullptr);
};
