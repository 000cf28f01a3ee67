/*
 * Keeps the members of a group with a parallel list of folded search texts, and answers the
 * delegate and filters through roles. setMembers replaces both lists in a model reset, while
 * refreshMembers hands them to the base class to merge by uid. Whether a device is the account's
 * own is worked out at each request and decides both what a row shows and what the search finds.
 */
#include "groupmembermodel.h"

#include "common.h"
#include "manager.h"
#include "messages.h"
#include "textfiltermodel.h"

GroupMemberModel::GroupMemberModel(QObject *parent) : UidMergeModel(parent) {}

int GroupMemberModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant GroupMemberModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_members.size())
        return {};
    const POC_DEVICE &member = m_members.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return member.name;
    case UidRole:
        return member.uid;
    case RightTextRole:
        return isMine(member) ? member.iccid : notMine();
    case MineRole:
        return isMine(member);
    case SelectedRole:
        return member.selected;
    case PrivilRole:
        return member.privil;
    case PrivilEditRole:
        return m_privilEdit;
    case LockedPrivilRole:
        return lockedPrivil(member);
    case TextFilterModel::FoldedTextsRole:
        return m_folded.at(index.row());
    case Qt::AccessibleTextRole:
    case OnlineStateRole:
    case OnlineTextRole:
    case OnlineColourRole:
        // These roles are answered by the base class, which works from the member record alone.
        return presenceData(member, role);
    default:
        return {};
    }
}

qint64 GroupMemberModel::lockedPrivil(const POC_DEVICE &member)
{
    // Dates are compared as text, which follows the calendar just when both are written year first
    // with leading zeros. With today as "2030-03-10", "2030-03-09" has ended and "2030-03-10"
    // still runs.
    const QString today = Common::getNow();
    const auto ended = [&today](const std::optional<QString> &expires) {
        return !expires || expires->isEmpty() || *expires < today;
    };
    return (ended(member.gps_expired_time) ? Privil::Gps : 0) |
           (ended(member.rec_expired_time) ? Privil::Record : 0);
}

bool GroupMemberModel::isMine(const POC_DEVICE &member) const
{
    return member.user_id == Manager::instance().userId;
}

void GroupMemberModel::setMembers(QList<POC_DEVICE> members)
{
    beginResetModel();
    m_members = std::move(members);
    m_folded.clear();
    m_folded.reserve(m_members.size());
    for (const POC_DEVICE &member : std::as_const(m_members))
        m_folded.append(foldedTexts(member));
    endResetModel();
}

QStringList GroupMemberModel::foldedTexts(const POC_DEVICE &member) const
{
    // Another account's IMEI is not shown, so it does not find the row either.
    QStringList texts{TextMatch::fold(member.name), QString::number(member.uid)};
    if (isMine(member))
        texts.append(TextMatch::fold(member.iccid));
    return texts;
}

void GroupMemberModel::refreshMembers(QList<POC_DEVICE> fresh,
                                      const std::function<void(POC_DEVICE &, const POC_DEVICE &)> &keep)
{
    // foldedTexts goes along with both lists so the merge can make search texts for the records it
    // brings in.
    mergeByUid(
        m_members, m_folded, std::move(fresh), 0,
        [this](const POC_DEVICE &member) { return foldedTexts(member); }, keep);
}

std::optional<qsizetype> GroupMemberModel::positionOfUid(qint64 uid) const
{
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members.at(i).uid == uid)
            return i;
    }
    return std::nullopt;
}

void GroupMemberModel::changed(qsizetype position, int role)
{
    const QModelIndex row = index(int(position));
    Q_EMIT dataChanged(row, row, {role});
}

void GroupMemberModel::setSelected(qsizetype position, bool selected)
{
    // Emits even when the value stays the same, and expects a position inside the list.
    m_members[position].selected = selected;
    changed(position, SelectedRole);
}

void GroupMemberModel::setPrivil(qsizetype position, qint64 privil)
{
    m_members[position].privil = privil;
    changed(position, PrivilRole);
}

void GroupMemberModel::setPrivilEdit(bool privilEdit)
{
    // A reset also makes persistent indexes invalid, so a row the delegate remembers as pressed is
    // dropped when the layout switches.
    beginResetModel();
    m_privilEdit = privilEdit;
    endResetModel();
}

void GroupMemberModel::retranslate()
{
    // Without rows there is no last index to name, so an empty list emits nothing.
    if (!m_members.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_members.size()) - 1), {RightTextRole});
}

QString GroupMemberModel::notMine()
{
    return Messages::tr(QStringLiteral("not_my_dev"));
}
