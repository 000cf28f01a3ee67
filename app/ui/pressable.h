#pragma once

#include <QAbstractButton>

#include <functional>

// The press behaviour the shared buttons and rows have in common: pointer down shows the pressed
// look (isDown()), moving off or releasing clears it, and a completed tap runs the action. A
// control whose taps are switched off still swallows the pointer, so nothing beneath reacts.
class Pressable : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Pressable(std::function<void()> action, QWidget *parent = nullptr);

    bool tapEnabled() const { return m_tapEnabled; }
    void setTapEnabled(bool enabled);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_tapEnabled = true;
};
