#pragma once

#include "palette.h"
#include "pressable.h"

#include <QMargins>

struct HyperlinkTextOptions
{
    int fontSize = 14;
    QColor color = Palette::blue;
    QMargins margin;
    bool alwaysUnderlined = false;
};

// A link: under the mouse it turns blue accent with a blue accent underline; the hand cursor shows
// that it can be tapped.
class HyperlinkText : public Pressable
{
    Q_OBJECT

public:
    HyperlinkText(const QString &text, std::function<void()> action, const HyperlinkTextOptions &options = {},
                  QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Link; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QFont linkFont() const;
    void setHovered(bool hovered);

    HyperlinkTextOptions m_options;
    bool m_hovered = false;
};
