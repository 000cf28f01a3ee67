#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

class Navigator;
class Page;
class QLabel;
class QMouseEvent;
class TitleBar;

// The window's own chrome around the pages: the title bar above the page where the page shows
// one, resize edges and corners all round the frameless window, and its minimum size. A page
// without the title bar carries the window buttons and a move area in its own bar.
//
// It is the one owner of the window's hit test: what a point of the window is, title bar, window
// button or body, is answered here for every overlay that covers the window.
class WindowFrame : public QWidget
{
    Q_OBJECT
public:
    // Every page still lays out at this size.
    static constexpr QSize minimumWindowSize{1024, 640};
    // Width of the band along the window's border that resizes it.
    static constexpr int resizeBorder = 5;

    // Fills the window and holds the navigator, or, for a window of the console's look beside the
    // main one, the given content instead (no navigator then).
    explicit WindowFrame(QWidget *window, QWidget *content = nullptr);
    ~WindowFrame() override;

    // What a press at a point of the window reaches of the window's own handles.
    enum class Hit
    {
        Body,     // the page, a dialog, or anything else that is no handle of the window
        TitleBar, // a bar's free space: it moves the window, and a double click maximises it
        Button,   // a window button
    };
    struct Target
    {
        Hit hit = Hit::Body;
        QWidget *widget = nullptr; // what takes the press: the bar, or the button's part under it
    };

    // The frame that fills this window, if it has one.
    static WindowFrame *of(const QWidget *window);

    Navigator *navigator() const { return m_navigator; }
    TitleBar *titleBar() const { return m_titleBar; }
    // The caption's text, asked again on every language switch; the product title by default.
    void setCaptionText(std::function<QString()> text);

    // What a press at pos (window coordinates) would reach if the overlay were not there; what
    // lies under it, another overlay too, has its say. A bar counts where it is reached through
    // nothing but labels and plain containers, as its presses travel.
    Target hitTest(const QPoint &pos, const QWidget *overlay = nullptr) const;
    // For an overlay that keeps the window's handles in reach: hands a press on the title bar or a
    // window button on to it, with the moves, double click and release that follow, as if the
    // overlay were not there. False when the event stays with the overlay.
    bool passThrough(QWidget *overlay, QMouseEvent *event);

    // The edges a press at pos (window coordinates) would drag; none inside the window.
    static Qt::Edges edgesAt(const QPoint &pos, const QSize &windowSize, int border = resizeBorder);
    // The window's geometry after dragging these edges by delta, kept at least minimumSize.
    static QRect resized(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimumSize);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showPage(Page *page);
    // Whether the keyboard has no place on the page: nowhere, on a hidden control, or on a window button.
    bool focusIsAdrift() const;
    void updateCaption();
    // The count of open alerts, left of the window buttons.
    void addAlertBadge();
    // F1 and "?" open the list of every key.
    void addOverviewKeys();
    bool resizable() const;
    void setEdgeCursor(Qt::Edges edges);
    // The widget a press at pos (window coordinates) lands on once the overlay is out of the way.
    QWidget *widgetBeneath(const QPoint &pos, const QWidget *overlay) const;

    Navigator *m_navigator = nullptr;
    TitleBar *m_titleBar;
    QLabel *m_caption;
    std::function<QString()> m_captionText;
    QPointer<QWindow> m_watched;
    Qt::Edges m_cursorEdges;
    // A resize by hand, where the window system cannot resize the window itself.
    struct ManualResize
    {
        Qt::Edges edges;
        QRect start;
        QPoint pressed;
    };
    std::optional<ManualResize> m_manualResize;
    // Where an overlay's presses go while the button is held.
    QPointer<QWidget> m_passingOverlay;
    QPointer<QWidget> m_passedTo;
};
