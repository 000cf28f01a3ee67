#pragma once

#include "alerts.h"

#include <QAbstractListModel>
#include <QStringList>

// The run's alerts as rows, newest first, following Alerts as entries are raised, counted and
// acknowledged. Painted by AlertRowDelegate, searched through an AlertFilterModel.
class AlertListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        KindRole, // Alert::Kind as int
        UidRole,
        SubjectRole,
        TextRole,
        CountRole,
        LastRole, // QDateTime
        AcknowledgedRole,
    };

    explicit AlertListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString kindText(Alert::Kind kind);
    const Alert *alertAt(int row) const;

private:
    int entryOf(int row) const { return int(m_folded.size()) - 1 - row; }
    void reset();
    QStringList folded(const Alert &alert) const;

    // Search texts in the order of Alerts::entries(), folded once per change.
    QList<QStringList> m_folded;
};
