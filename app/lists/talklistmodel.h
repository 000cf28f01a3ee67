#pragma once

#include "talks.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>

#include <optional>

// A recording's talks in order, narrowed to one speaker when a filter is set, with the talk being
// heard marked. Rows are talks of the list given; the delegate paints from the roles alone.
class TalkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        StartRole = Qt::UserRole + 1,
        LengthRole,
        ColourRole,
        PlayingRole,
    };

    struct Speaker
    {
        QString name;
        QColor colour;
    };

    explicit TalkListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // A new recording: no filter, nothing playing.
    void setTalks(QList<Talk> talks, QHash<quint32, Speaker> speakers);
    const QList<Talk> &talks() const { return m_talks; }
    const Talk &talkAt(int row) const { return m_talks.at(m_rows.at(row)); }

    std::optional<quint32> filter() const { return m_filter; }
    void setFilter(std::optional<quint32> uid);

    // The talk heard, as an index into talks().
    void setPlaying(std::optional<qsizetype> talk);
    std::optional<int> rowOfTalk(qsizetype talk) const;
    // The first talk shown that starts after the block, as an index into talks().
    std::optional<qsizetype> nextShownAfter(qsizetype block) const;

private:
    void changedTalk(std::optional<qsizetype> talk);

    QList<Talk> m_talks;
    QHash<quint32, Speaker> m_speakers;
    // Indexes into m_talks of the rows shown, ascending.
    QList<qsizetype> m_rows;
    std::optional<quint32> m_filter;
    std::optional<qsizetype> m_playing;
};
