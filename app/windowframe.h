#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <optional>

class Navigator;
class Page;
class QLabel;
class TitleBar;

// The window's own chrome around the pages: the title bar above the page where the page shows
// one, resize edges and corners all round the frameless window, and its minimum size. A page
// without the title bar carries the window buttons and a move area in its own bar.
class WindowFrame : public QWidget
{
    Q_OBJECT
public:
    // Every page still lays out at this size.
    static constexpr QSize minimumWindowSize{1024, 640};
    // Width of the band along the window's border that resizes it.
    static constexpr int resizeBorder = 5;

    // Fills the window and holds the navigator.
    explicit WindowFrame(QWidget *window);
    ~WindowFrame() override;

    Navigator *navigator() const { return m_navigator; }
    TitleBar *titleBar() const { return m_titleBar; }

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
    bool resizable() const;
    void setEdgeCursor(Qt::Edges edges);

    Navigator *m_navigator;
    TitleBar *m_titleBar;
    QLabel *m_caption;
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
};
