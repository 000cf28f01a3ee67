#pragma once

#include "palette.h"
#include "pressable.h"

#include <optional>

class QPainter;

struct MyCheckBoxOptions
{
    QColor textColor = Palette::darkText;
    int fontSize = 12;
    std::optional<int> width;
};

// A tick square with its label. A tap anywhere runs the action; the caller flips the tick with
// setTicked(), so the box shows what the caller's state says.
class MyCheckBox : public Pressable
{
    Q_OBJECT

public:
    MyCheckBox(const QString &title, bool ticked, std::function<void()> action,
               const MyCheckBoxOptions &options = {}, QWidget *parent = nullptr);

    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked);

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    std::optional<bool> accessibleTicked() const override { return m_ticked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The same look painted into a box, for item delegates that draw many rows without widgets.
    static void paintBox(QPainter &painter, const QRect &box, const QString &title, bool ticked,
                         const QFont &font, const QColor &textColor);
    static int widthFor(const QString &title, const QFont &font);
    static constexpr int boxHeight = 18;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;

    MyCheckBoxOptions m_options;
    bool m_ticked;
};
