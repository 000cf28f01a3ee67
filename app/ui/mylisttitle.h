#pragma once

#include "pressable.h"
#include "roundedpanel.h"

#include <QMargins>

class QHBoxLayout;
class QLabel;

// The row takes ownership of every control given here.
struct MyListTitleOptions
{
    QWidget *leading = nullptr;
    QMargins padding{12, 10, 5, 10};
    QMargins margin;
    std::function<void()> action;
    QWidget *titleImage = nullptr;
    QWidget *rightTitle = nullptr;
    QWidget *subtitle = nullptr;
    bool selected = false;
    bool divider = false;
    int dividerIndent = 0;
    // The title takes all the remaining width; the selected mark moves to the top right corner.
    bool wideTitle = false;
    QColor background = Qt::transparent;
    QColor pressedBackground = Qt::transparent;
    CornerRadii radii;
};

// The list row: leading control, title with its image and subtitle, and the right title followed by
// the selected mark at the right end.
class MyListTitle : public Pressable
{
    Q_OBJECT

public:
    explicit MyListTitle(QWidget *title, const MyListTitleOptions &options = {}, QWidget *parent = nullptr);

    bool isSelected() const { return m_options.selected; }
    void setSelected(bool selected);
    // The "images/checked.png" mark; hidden while the row is not selected.
    QLabel *selectedMark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void getRightTitle(QHBoxLayout *row);
    void placeWideMark();

    MyListTitleOptions m_options;
    QLabel *m_mark = nullptr;
    QWidget *m_markSlot = nullptr;
};
