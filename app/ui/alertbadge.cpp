/*
 * Alert count changes and posted events both end in showCount(), which stores the number and then
 * sizes, labels and shows or hides the pill. Painting and measuring both go through text(), so the
 * stored count is the only state they share.
 */
#include "alertbadge.h"

#include "alerts.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/roundedpanel.h"

#include <QPainter>

namespace {

constexpr int badgeHeight = 22;
constexpr int fontSize = 12;

} // namespace

AlertBadge::AlertBadge(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("alertBadge"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(&Alerts::instance(), &Alerts::unacknowledgedChanged, this, &AlertBadge::showCount);
    // Runs showCount() again with the number unchanged, so the translated texts and the width that
    // depends on them are looked up anew.
    connect(&Manager::instance().eventBus, &EventBus::posted, this, [this] { showCount(m_count); });
    connect(this, &QAbstractButton::clicked, this, [] {
        Navigator *navigator = Navigator::instance();
        // With the alert page already in front a click opens no second one.
        const Page *page = navigator ? navigator->currentPage() : nullptr;
        if (navigator && !(page && page->inherits("AlertPanelPage")))
            navigator->open(QStringLiteral("/alerts"));
    });
    showCount(Alerts::instance().unacknowledged());
}

QString AlertBadge::text() const
{
    return Messages::tr(QStringLiteral("alerts_count")).arg(m_count);
}

QSize AlertBadge::sizeHint() const
{
    return {Fonts::textWidth(Fonts::pixelFont(font(), fontSize), text()) + 20, badgeHeight};
}

void AlertBadge::showCount(int count)
{
    // Stored first, because text() and sizeHint() below read it.
    m_count = count;
    setAccessibleName(text());
    setToolTip(Messages::tr(QStringLiteral("alerts_open_tip")));
    setFixedSize(sizeHint());
    setVisible(count > 0);
    update();
}

void AlertBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height, 11 for 22 pixels, rounds the ends into half circles.
    painter.fillPath(roundedPath(QRectF(rect()), CornerRadii::all(height() / 2.0)),
                     isDown() ? Palette::red.darker(120) : Palette::red);
    painter.setPen(Qt::white);
    QFont f = Fonts::pixelFont(font(), fontSize);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
