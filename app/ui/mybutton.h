#pragma once

#include "palette.h"
#include "pressable.h"

#include <QMargins>

#include <optional>

struct MyButtonOptions
{
    QMargins padding{12, 8, 12, 8};
    QMargins margin;
    int fontSize = 14;
    QColor textColor = Qt::white;
    bool disabled = false;
    QColor background = Palette::blue;
    // Size of the filled box; the margin lies outside it. Content size when not given.
    std::optional<int> width;
    std::optional<int> height;
    qreal radius = 6;
    // Resource path of an image drawn 24 wide before the title.
    QString icon;
    std::optional<QColor> iconColor;
};

// The text button: the title centred on a rounded fill, which is drawn at 80 % while pressed and
// always while disabled.
class MyButton : public Pressable
{
    Q_OBJECT

public:
    MyButton(const QString &title, std::function<void()> action, const MyButtonOptions &options = {},
             QWidget *parent = nullptr);

    QString title() const { return text(); }
    bool isDisabled() const { return !tapEnabled(); }
    void setDisabled(bool disabled) { setTapEnabled(!disabled); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QPixmap iconPixmap() const;
    QSize contentSize() const;

    MyButtonOptions m_options;
};
