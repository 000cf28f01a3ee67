#pragma once

#include "palette.h"
#include "pressable.h"

#include <optional>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;

    MyCheckBoxOptions m_options;
    bool m_ticked;
};
