#pragma once

#include "alerts.h"
#include "textfiltermodel.h"

#include <optional>

// The alert rows that hold the search text (subject, what happened, or the kind's name) and,
// when one is chosen, are of one kind.
class AlertFilterModel : public TextFilterModel
{
    Q_OBJECT

public:
    using TextFilterModel::TextFilterModel;

    void setKind(std::optional<Alert::Kind> kind);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    std::optional<Alert::Kind> m_kind;
};
