#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QSlider>

#include <optional>
#include <utility>

class QStyleOptionSlider;

// A horizontal slider to seek with. A press on the track jumps the handle there and goes on as a
// press on the handle, so the drag's pause, show, seek and play follow (by default it only steps
// towards the press). The groove shows the talks as bands in their speakers' colours.
class SeekSlider : public QSlider
{
    Q_OBJECT

public:
    struct Band
    {
        qsizetype firstBlock;
        qsizetype endBlock;
        QColor colour;
    };

    explicit SeekSlider(QWidget *parent = nullptr);

    // Blocks [firstBlock, endBlock) of blockCount, each drawn where the handle stands for them.
    void setBands(QList<Band> bands, qsizetype blockCount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    using Placed = QList<std::pair<QRect, QColor>>;

    Placed placeBands(const QStyleOptionSlider &option) const;
    int valueAt(const QStyleOptionSlider &option, const QPoint &at) const;

    QList<Band> m_bands;
    qsizetype m_blockCount = 0;
    // Bands are placed once per size, not on every position report.
    std::optional<Placed> m_placed;
};
