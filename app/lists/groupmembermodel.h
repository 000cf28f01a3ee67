#pragma once

#include "records.h"
#include "uidmergemodel.h"

#include <optional>

// The devices of one talk group in the service's order, with the operator's ticks and each
// member's privileges. GroupMemberDelegate paints a row from the roles alone, so a filter may sit
// between. The display role is the name.
class GroupMemberModel : public UidMergeModel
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
        // The privilege bits whose service period has ended: their boxes cannot change.
        LockedPrivilRole,
    };

    // GPS and Record need a running service period; a period that ends today still runs, a member
    // without the date has none.
    static qint64 lockedPrivil(const POC_DEVICE &member);

    explicit GroupMemberModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<POC_DEVICE> &members() const { return m_members; }
    void setMembers(QList<POC_DEVICE> members);
    // The group's members as a refresh found them, brought up to date in place; keep carries what
    // the console holds of a row (its tick, a privilege change on its way) into the fresh record.
    void refreshMembers(QList<POC_DEVICE> fresh,
                        const std::function<void(POC_DEVICE &fresh, const POC_DEVICE &held)> &keep);
    std::optional<qsizetype> positionOfUid(qint64 uid) const;
    void setSelected(qsizetype position, bool selected);
    void setPrivil(qsizetype position, qint64 privil);

    bool privilEdit() const { return m_privilEdit; }
    // Rows change height with the look, so the view lays them out afresh.
    void setPrivilEdit(bool privilEdit);
    // The texts shown are translated when asked for; the rows ask again.
    void retranslate();
    // What a row shows for a device of another account, in the interface language.
    static QString notMine();

private:
    const QList<POC_DEVICE> &deviceRows() const override { return m_members; }
    bool isMine(const POC_DEVICE &member) const;
    QStringList foldedTexts(const POC_DEVICE &member) const;
    void changed(qsizetype position, int role);

    QList<POC_DEVICE> m_members;
    // Name, own IMEI and uid folded for the search, in the order of m_members.
    QList<QStringList> m_folded;
    bool m_privilEdit = false;
};
