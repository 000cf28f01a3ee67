#pragma once

#include <QAbstractButton>
#include <QPersistentModelIndex>

#include <functional>

class QEvent;
class QPainter;

// The one control that starts and ends a watch: a small outlined chip reading "Watch", filled
// and reading "Watching" while on. Painted rows draw the same chip with paintChip and keep the
// tap to themselves.
class WatchToggle : public QAbstractButton
{
    Q_OBJECT

public:
    enum class What
    {
        Device,   // went offline, came back
        Location, // the GPS fix grows old
        Group,
    };

    // Follows the watch list both ways for one device or group.
    WatchToggle(What what, qint64 id, const QString &name, QWidget *parent = nullptr);
    void setName(const QString &name) { m_name = name; }

    QSize sizeHint() const override;

    static QString textFor(What what, bool on);
    static QSize chipSize(const QFont &base, What what, bool on);
    static void paintChip(QPainter &painter, const QRect &chip, What what, bool on, const QFont &base);
    static bool isOn(What what, qint64 id);
    static void toggle(What what, qint64 id, const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    What m_what;
    qint64 m_id;
    QString m_name;
};

// A tap on the chip a painted row draws: pressed and released on the same row's chip, it turns
// the watch over. The row's own tap handler then takes it, so the row does nothing else.
class WatchChipTap
{
public:
    // For a press or release; true when it completes a tap.
    bool handle(const QEvent *event, const QModelIndex &index, bool onChip, WatchToggle::What what, qint64 id,
                const QString &name);
    bool take() { return std::exchange(m_tapped, false); }

private:
    QPersistentModelIndex m_pressed;
    bool m_tapped = false;
};
