#pragma once

#include "records.h"

#include <QAbstractListModel>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>
#include <optional>

class QAbstractItemView;

// The devices of one talk group in the service's order, with the operator's ticks and each
// member's privileges. GroupMemberDelegate paints a row from the roles alone, so a filter may sit
// between. The display role is the name.
class GroupMemberModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        UidRole = Qt::UserRole + 1,
        // The account's own device shows its IMEI; another account's shows that it is not ours.
        RightTextRole,
        MineRole,
        SelectedRole,
        PrivilRole,
        // Rows show the privilege boxes instead of the IMEI and the tick.
        PrivilEditRole,
    };

    explicit GroupMemberModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<POC_DEVICE> &members() const { return m_members; }
    void setMembers(QList<POC_DEVICE> members);
    std::optional<qsizetype> positionOfUid(qint64 uid) const;
    void setSelected(qsizetype position, bool selected);
    void setPrivil(qsizetype position, qint64 privil);

    bool privilEdit() const { return m_privilEdit; }
    // Rows change height with the look, so the view lays them out afresh.
    void setPrivilEdit(bool privilEdit);
    // The texts shown are translated when asked for; the rows ask again.
    void retranslate();

private:
    bool isMine(const POC_DEVICE &member) const;
    void changed(qsizetype position, int role);

    QList<POC_DEVICE> m_members;
    // Name, own IMEI and uid folded for the search, in the order of m_members.
    QList<QStringList> m_folded;
    bool m_privilEdit = false;
};

// Paints a member row with the look of the shared list row. Plain: device picture, name, IMEI or
// "not my device", the selected mark, and the pressed background. Privilege edit: the wide name
// and, below it at the right, the "not my device" badge and the five privilege boxes.
class GroupMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct PrivilBox
    {
        qint64 bit;
        const char *name;
        // Empty for the one title that reads the same in every language.
        const char *titleKey;
    };
    // Left to right as the row shows them.
    static const std::array<PrivilBox, 5> privilBoxes;
    static QString boxTitle(const PrivilBox &box);

    // Where a privilege-edit row paints its parts; clicks are tested against the same rectangles.
    struct PrivilGeometry
    {
        QRect title;
        QRect badge;
        std::array<QRect, 5> boxes;
    };
    static PrivilGeometry privilGeometry(const QRect &row, const QFont &font);

    // Watches the view's pointer for the pressed background.
    explicit GroupMemberDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // A completed click on one of a row's privilege boxes.
    void privilTapped(const QModelIndex &index, qint64 bit);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintPlain(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintPrivil(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void setPressedRow(const QModelIndex &index);
    static std::optional<qint64> boxAt(const QRect &row, const QFont &font, const QPoint &point);

    QAbstractItemView *m_view;
    QWidget *m_viewport;
    QPixmap m_deviceIcon;
    QPixmap m_checkedIcon;
    QPersistentModelIndex m_pressedRow;
    QPersistentModelIndex m_pressedBoxRow;
    qint64 m_pressedBit = 0;
};
