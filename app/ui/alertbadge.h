#pragma once

#include <QAbstractButton>

// The count of unacknowledged alerts on the window's title bar: a red pill beside the caption,
// there only while the count is above zero. Clicking it opens the alert panel.
class AlertBadge : public QAbstractButton
{
    Q_OBJECT

public:
    explicit AlertBadge(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showCount(int count);
    QString text() const;

    int m_count = 0;
};
