/*
 * Keeps a recording's talks for a list view and paints them. Two kinds of number must not be
 * mixed: a talk index points into m_talks, a row number into m_rows, which holds the talk index
 * behind each row. Filtering rewrites only m_rows, so the talk being heard, kept as a talk index,
 * stays right while rows come and go. The delegate gets all it paints through the model's roles.
 */
#include "talklist.h"

#include "manager.h"
#include "ui/fonts.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/rowmetrics.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

using RowMetrics::titleSize;
constexpr QMargins padding{12, 8, 12, 8};
constexpr int swatchSize = 12;
constexpr int detailSize = 12;
constexpr int detailGap = 16;
const QColor playingBackground{0xFFE3F2FD};

// As tall as a line of Chinese in the fallback font, so every row is the same height.
int lineHeight(const QFont &base, int size)
{
    return QFontMetrics(Fonts::pixelFont(base, size))
        .boundingRect(QRect(), Qt::TextSingleLine, QStringLiteral("Ag\u4E2D"))
        .height();
}

} // namespace

TalkListModel::TalkListModel(QObject *parent) : QAbstractListModel(parent) {}

int TalkListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has rows beneath it.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TalkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const qsizetype at = m_rows.at(index.row());
    const Talk &talk = m_talks.at(at);
    // A uid without an entry gives a default Speaker, with an empty name and an invalid colour.
    const Speaker speaker = m_speakers.value(talk.uid);
    switch (role) {
    case Qt::DisplayRole:
        return speaker.name;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // All three texts go in with one arg() call, so a "%2" inside a speaker's name is not
        // taken for a place to fill.
        return QStringLiteral("%1, %2, %3").arg(speaker.name, talk.startText(), talk.lengthText());
    case StartRole:
        return talk.startText();
    case LengthRole:
        return talk.lengthText();
    case ColourRole:
        return speaker.colour;
    case PlayingRole:
        return m_playing == at;
    default:
        return {};
    }
}

void TalkListModel::setTalks(QList<Talk> talks, QHash<quint32, Speaker> speakers)
{
    // Talks, rows, filter and playing mark change between the begin and end of one reset, so views
    // never see rows that point into the old list. The old playing index would mean nothing in the
    // new one.
    beginResetModel();
    m_talks = std::move(talks);
    m_speakers = std::move(speakers);
    m_filter.reset();
    m_playing.reset();
    m_rows.resize(m_talks.size());
    // Without a filter row and talk index are equal: three talks give 0, 1, 2.
    std::iota(m_rows.begin(), m_rows.end(), qsizetype(0));
    endResetModel();
}

void TalkListModel::setFilter(std::optional<quint32> uid)
{
    beginResetModel();
    m_filter = uid;
    m_rows.clear();
    // Going through the talks in order keeps m_rows ascending, which both binary searches below
    // rely on. With talks by speakers 7, 4, 7 a filter of 7 leaves rows 0, 2. A uid that no talk
    // has leaves the list empty.
    for (qsizetype i = 0; i < m_talks.size(); ++i) {
        if (!uid || m_talks.at(i).uid == *uid)
            m_rows.append(i);
    }
    endResetModel();
}

void TalkListModel::setPlaying(std::optional<qsizetype> talk)
{
    if (talk == m_playing)
        return;
    // The new value is in place before either signal goes out, so a view that asks again at once
    // finds the old row no longer playing.
    const std::optional<qsizetype> was = std::exchange(m_playing, talk);
    changedTalk(was);
    changedTalk(talk);
}

void TalkListModel::changedTalk(std::optional<qsizetype> talk)
{
    // A talk the filter hides has no row to repaint. It gets its mark from data() when a later
    // reset brings it back.
    if (const std::optional<int> row = talk ? rowOfTalk(*talk) : std::nullopt) {
        const QModelIndex changed = index(*row);
        Q_EMIT dataChanged(changed, changed, {PlayingRole});
    }
}

std::optional<int> TalkListModel::rowOfTalk(qsizetype talk) const
{
    // Gives the first row whose talk is not below the one sought, which may be a later talk, hence
    // the second check. With rows 0, 2, 5 talk 2 is row 1, while talk 3 lands on 5 and gives
    // nothing.
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), talk);
    if (found == m_rows.cend() || *found != talk)
        return std::nullopt;
    return int(found - m_rows.cbegin());
}

std::optional<qsizetype> TalkListModel::nextShownAfter(qsizetype block) const
{
    // Rows ascend by talk, and talks by first block.
    const auto found =
        std::upper_bound(m_rows.cbegin(), m_rows.cend(), block,
                         [this](qsizetype b, qsizetype at) { return b < m_talks.at(at).firstBlock; });
    if (found == m_rows.cend())
        return std::nullopt;
    return *found;
}

QSize TalkDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Uses the same base font and title size as paint(); change them together or names may be cut
    // off.
    return {0, padding.top() + lineHeight(option.font, titleSize) + padding.bottom()};
}

void TalkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool playing = index.data(TalkListModel::PlayingRole).toBool();
    if (playing) {
        painter->fillRect(row, playingBackground);
        painter->fillRect(QRect(row.left(), row.top(), 3, row.height()), Palette::blue);
    }
    const QRect content = row.marginsRemoved(padding);
    const qreal middle = content.top() + content.height() / 2.0;

    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(TalkListModel::ColourRole).value<QColor>());
    painter->drawRoundedRect(QRectF(content.left(), middle - swatchSize / 2.0, swatchSize, swatchSize), 3, 3);
    const int titleLeft = content.left() + swatchSize + RowMetrics::leadingGap;

    // The time and the length sit in columns of their own, so rows line up down the list.
    const QFont detailFont = Fonts::pixelFont(option.font, detailSize);
    const QFontMetrics detailMetrics(detailFont);
    // Measured on fixed sample texts, not on this row's own, so the columns are equally wide in
    // every row.
    const int lengthWidth = detailMetrics.horizontalAdvance(QStringLiteral("00:00"));
    const int startWidth = detailMetrics.horizontalAdvance(QStringLiteral("00:00:00"));
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. With
    // content from 12 to 311 and a width of 40 the column starts at 272 and ends at 311.
    const QRect lengthRect(content.right() + 1 - lengthWidth, content.top(), lengthWidth, content.height());
    const QRect startRect(lengthRect.left() - detailGap - startWidth, content.top(), startWidth,
                          content.height());
    painter->setFont(detailFont);
    painter->setPen(Palette::secondaryText);
    painter->drawText(startRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(TalkListModel::StartRole).toString());
    painter->drawText(lengthRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(TalkListModel::LengthRole).toString());

    QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    titleFont.setBold(playing);
    const QFontMetrics metrics(titleFont);
    // What the fixed columns leave for the name, never below 0 in a narrow view. With the start
    // time at 200 and the title at 34 it is 200 - 16 - 34 = 150.
    const int available = qMax(0, startRect.left() - detailGap - titleLeft);
    const QString name = index.data().toString().replace(u'\n', u' ');
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    painter->drawText(QRect(titleLeft, content.top(), available, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(name, Qt::ElideRight, available));

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    RowListView::paintFocus(*painter, option);
    painter->restore();
}
