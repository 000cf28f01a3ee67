/*
 * Turns a list of row descriptions into a scrolling column under a translated title. Each drawing
 * step asks for a status widget first and builds the rows only when there is none. Every row gets
 * an object name from its index, and rowControl() later finds the live control by that name, so
 * the naming and the lookup must keep the same pattern.
 */
#include "somethingdetail.h"

#include "manager.h"
#include "messages.h"
#include "ui/fonts.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/richtextlabel.h"
#include "ui/scrollarea.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor blueGrey{0xFF607D8B};
constexpr int gapHeight = 12;
constexpr int iconSize = 18;

} // namespace

SomethingDetailPage::SomethingDetailPage(const RouteRequest &request, const QString &titleKey,
                                         QWidget *parent)
    : BasePageWidget(request, parent), m_titleKey(titleKey)
{}

QString SomethingDetailPage::title() const
{
    return Messages::tr(m_titleKey);
}

SomethingDetailPageState::SomethingDetailPageState(SomethingDetailPage *page)
    : BasePageWidgetState(page), m_page(page)
{}

// The rows are read only here, so a change to them shows at the next drawing step, not at once.
void SomethingDetailPageState::build()
{
    title = m_page->title();
    QWidget *status = getLoadWidget();
    body = status ? status : rowsWidget();
}

// Gives null before the first drawing, for an index out of range and for a gap, which is a plain
// QWidget and so does not match the type searched for.
Pressable *SomethingDetailPageState::rowControl(qsizetype index) const
{
    return m_rows ? m_rows->findChild<Pressable *>(QStringLiteral("row%1").arg(index)) : nullptr;
}

// Rows are few; they are made afresh at every drawing step so that new texts show.
QWidget *SomethingDetailPageState::rowsWidget()
{
    // Deletion waits for the event loop, so a row whose own action led to this redraw is not
    // destroyed while its code still runs. m_rows moves on to the new scroll area below.
    if (m_rows)
        m_rows->deleteLater();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QWidget *row = rowOf(rows.at(i), i == rows.size() - 1);
        row->setObjectName(QStringLiteral("row%1").arg(i));
        column->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);

    QScrollArea *scroll = plainScrollArea(m_page);
    scroll->setObjectName(QStringLiteral("detailRows"));
    scroll->setWidget(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = scroll;
    return scroll;
}

QWidget *SomethingDetailPageState::rowOf(const TEMP_LIST_ELEMENT &element, bool last)
{
    // Returns before anything else is read: a value, icon or action given with an empty label has
    // no effect.
    if (element.label.isEmpty()) {
        auto *gap = new QWidget;
        gap->setFixedHeight(gapHeight);
        return gap;
    }

    MyListTitleOptions options;
    options.padding = QMargins(12, 10, 12, 10);
    options.action = element.action;
    options.wideTitle = true;
    options.divider = !last;
    // A value that is set but empty still counts as a value and keeps the icon from showing. Leave
    // it unset to get the icon.
    if (element.value) {
        auto *value = new QLabel(*element.value);
        value->setObjectName(QStringLiteral("value"));
        // Record texts are shown literally; without this QLabel could take something like "<b>" in
        // them for markup.
        value->setTextFormat(Qt::PlainText);
        value->setFont(Fonts::pixelFont(value->font(), 12));
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, element.valueColor.value_or(Palette::grey));
        value->setPalette(palette);
        // As tall as an icon, so rows with a value and rows with an icon match.
        value->setMinimumHeight(iconSize);
        options.rightTitle = value;
    } else if (element.icon) {
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("icon"));
        icon->setPixmap(Pixmaps::tinted(Pixmaps::toHeight(*element.icon, iconSize, 2.0), blueGrey));
        icon->setFixedSize(iconSize, iconSize);
        options.rightTitle = icon;
    }
    // Service texts such as a 64-character name end in an ellipsis instead of wrapping.
    auto *label = new RichTextLabel({{element.label, std::nullopt, std::nullopt}},
                                    QColor::fromRgba(Manager::clrTitle), 14);
    label->setObjectName(QStringLiteral("label"));
    return new MyListTitle(label, options);
}
