/*
 * Lays out a pressable row from the controls it is given and paints its background and divider
 * itself. The constructor adds the controls from left to right and then places the selected mark
 * in one of two ways: in a layout slot at the end of the row, or, for a wide title, floating over
 * the top right corner. A null m_markSlot stands for the second case, so setSelected and
 * resizeEvent test it to decide what to show and whether to move the mark.
 */
#include "mylisttitle.h"

#include "mydivider.h"
#include "pixmaps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int markSize = 16;
constexpr int wideMarkInset = 8;
constexpr int markGap = 6;
} // namespace

MyListTitle::MyListTitle(QWidget *title, const MyListTitleOptions &options, QWidget *parent)
    : Pressable(options.action, parent), m_options(options)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(options.margin + options.padding);
    row->setSpacing(0);

    if (options.leading) {
        row->addWidget(options.leading, 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(0);
    titleLine->addWidget(title ? title : new QWidget(this), options.wideTitle ? 1 : 0);
    if (options.titleImage) {
        titleLine->addSpacing(5);
        titleLine->addWidget(options.titleImage, 0, Qt::AlignVCenter);
    }
    if (!options.wideTitle)
        titleLine->addStretch(1);
    column->addLayout(titleLine);
    if (options.subtitle) {
        column->addSpacing(2);
        column->addWidget(options.subtitle);
    }
    row->addLayout(column, options.wideTitle ? 1 : 0);
    if (!options.wideTitle)
        row->addStretch(1);

    // Must come before the mark's slot is added, so that the right title stands to the left of the
    // mark.
    getRightTitle(row);

    m_mark = new QLabel(this);
    m_mark->setObjectName(QStringLiteral("selectedMark"));
    m_mark->setFixedSize(markSize, markSize);
    m_mark->setPixmap(
        Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), markSize, devicePixelRatioF()));
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (options.wideTitle) {
        placeWideMark();
    } else {
        // The gap belongs to the mark: an unselected row ends right at its right title.
        m_markSlot = new QWidget(this);
        auto *slot = new QHBoxLayout(m_markSlot);
        slot->setContentsMargins(markGap, 0, 0, 0);
        slot->addWidget(m_mark);
        row->addWidget(m_markSlot, 0, Qt::AlignVCenter);
    }
    setSelected(options.selected);
}

void MyListTitle::getRightTitle(QHBoxLayout *row)
{
    if (m_options.rightTitle)
        row->addWidget(m_options.rightTitle, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void MyListTitle::setSelected(bool selected)
{
    m_options.selected = selected;
    (m_markSlot ? m_markSlot : m_mark)->setVisible(selected);
    // The floating mark lies outside the layout and may overlap the controls, so it is brought to
    // the front.
    if (selected && !m_markSlot)
        m_mark->raise();
}

void MyListTitle::placeWideMark()
{
    const QRect box = rect().marginsRemoved(m_options.margin);
    // QRect::right() is the last pixel inside, hence the + 1: in a box 200 wide starting at 0, x
    // is 199 + 1 - 8 - 16 = 176, which leaves 8 pixels free at the right.
    m_mark->move(box.right() + 1 - wideMarkInset - markSize, box.top() + wideMarkInset);
}

void MyListTitle::resizeEvent(QResizeEvent *event)
{
    Pressable::resizeEvent(event);
    if (!m_markSlot)
        placeWideMark();
}

void MyListTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect().marginsRemoved(m_options.margin);
    painter.fillPath(roundedPath(box, m_options.radii),
                     isDown() ? m_options.pressedBackground : m_options.background);
    // Painted after the fill, which would cover it; bottom() is the last pixel row inside the box,
    // so the divider adds no height.
    if (m_options.divider)
        MyDivider::paintLine(painter, QRectF(box.left(), box.bottom(), box.width(), 1),
                             m_options.dividerIndent, 0);
}
