#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// One run of a label: its own size and colour, or the label's defaults.
struct RichTextElement
{
    QString text;
    std::optional<int> fontSize;
    std::optional<QColor> color;
};

// Runs side by side on one line, each vertically centred, in normal weight. When the line is
// narrower than the runs, the first run that does not fit ends in an ellipsis. Texts are plain.
class RichTextLabel : public QWidget
{
public:
    RichTextLabel(const QList<RichTextElement> &runs, const QColor &defaultColor, int defaultSize,
                  QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont runFont(const RichTextElement &run) const;

    QList<RichTextElement> m_runs;
    QColor m_defaultColor;
    int m_defaultSize;
};
