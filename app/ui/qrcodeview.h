#pragma once

#include <QWidget>

#include <vector>

// A QR code of a text, drawn as dark squares on white with the standard quiet zone around them.
class QrCodeView : public QWidget
{
    Q_OBJECT

public:
    // Four modules of white on every side, as readers expect.
    static constexpr int quietZone = 4;

    explicit QrCodeView(const QString &text, int side = 180, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Modules per side without the quiet zone; 0 when the text could not be encoded.
    int moduleCount() const { return m_size; }
    bool isDark(int x, int y) const;
    // Where the module's square is drawn.
    QRectF moduleRect(int x, int y) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal moduleSide() const;
    QPointF origin() const;

    QString m_text;
    int m_side;
    int m_size = 0;
    std::vector<bool> m_modules;
};
