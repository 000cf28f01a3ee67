#include "sidemenu.h"

#include "common.h"
#include "manager.h"
#include "messages.h"
#include "shortcuts.h"
#include "ui/labels.h"
#include "ui/mycirclebutton.h"
#include "ui/myclickable.h"
#include "ui/mydivider.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/roundedpanel.h"
#include "ui/scrollarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace {

QLabel *picture(const QString &asset, int height, std::optional<QColor> tint = std::nullopt)
{
    auto *label = new QLabel;
    QPixmap pixmap = Pixmaps::toHeight(asset, height, 2.0);
    if (tint)
        pixmap = Pixmaps::tinted(pixmap, *tint);
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.isNull() ? QSize(height, height) : pixmap.deviceIndependentSize().toSize());
    return label;
}

QPixmap gearPixmap()
{
    QPixmap pixmap = Pixmaps::canvas(QSize(20, 20));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::grey);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.rotate(i * 45.0);
        p.drawRoundedRect(QRectF(-1.6, -9.0, 3.2, 4.0), 0.8, 0.8);
        p.restore();
    }
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), 6.6, 6.6);
    ring.addEllipse(QPointF(0, 0), 2.6, 2.6);
    p.drawPath(ring);
    return pixmap;
}

} // namespace

struct SideMenu::Row
{
    const char *key;
    const char *asset;
    const char *route;
};

// The cards of menu rows, top to bottom; Ctrl+1 and on follow this order.
QList<QList<SideMenu::Row>> SideMenu::cards()
{
    QList<Row> location;
    if (Manager::instance().isChineseAccount())
        location.append({"cellloc", ":/images/gps.png", "/cellloc"});
    location.append({"gpsloc", ":/images/gps2.png", "/gps"});
    location.append({"gpstrack", ":/images/track.png", "/track"});
    return {{{"mygroup", ":/images/mygroup.png", "/grouplist"},
             {"mydevice", ":/images/mydevice.png", "/devicelist"}},
            {{"taskmsg", ":/images/msg.png", "/sendmsg"}},
            location,
            {{"recplay", ":/images/record.png", "/recordlist"}},
            {{"alerts", ":/images/remind.png", "/alerts"}}};
}

QStringList SideMenu::destinationKeys()
{
    QStringList keys;
    for (const QList<Row> &card : cards()) {
        for (const Row &row : card)
            keys.append(QString::fromLatin1(row.key));
    }
    return keys;
}

SideMenu::SideMenu(std::function<void(const QString &route)> goPage, std::function<void()> openSettings,
                   QWidget *parent)
    : QWidget(parent), m_goPage(std::move(goPage)), m_openSettings(std::move(openSettings))
{
    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("leftMenu"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(account());
    column->addWidget(new MyDivider);
    column->addWidget(quickActions());
    for (const QList<Row> &card : cards())
        column->addWidget(menuCard(card));
    column->addStretch(1);

    // The menu takes the panel's width; what would not fit is elided, never pushed out.
    menu->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QScrollArea *scroll = plainScrollArea(this);
    scroll->setWidget(menu);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    refresh();
}

void SideMenu::refresh()
{
    for (const auto &[label, key] : std::as_const(m_texts))
        label->setText(Messages::tr(key));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // Named as it reads: the key is only in the tooltip.
        const QString title = Messages::tr(m_rows.at(i).first);
        m_rows.at(i).second->setAccessibleName(title);
        m_rows.at(i).second->setToolTip(
            i < Shortcuts::menuKeyCount ? Shortcuts::tip(title, Shortcuts::menuKey(int(i))) : QString());
    }
    showAccount();
}

QLabel *SideMenu::translated(const QString &key, int size)
{
    QLabel *label = plainLabel(QString(), size, QColor::fromRgba(Manager::clrTitle));
    m_texts.append({label, key});
    return label;
}

// The account: picture, name, e-mail (and the flag of a Chinese account), settings gear.
QLayout *SideMenu::account()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(picture(QStringLiteral(":/images/owner.png"), 64, Palette::blue));
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    m_name = plainLabel(QString(), 20, Qt::black);
    m_name->setObjectName(QStringLiteral("accountName"));
    names->addWidget(m_name);
    auto *mailRow = new QHBoxLayout;
    mailRow->setSpacing(4);
    m_mail = plainLabel(QString(), 12, Palette::blue);
    m_mail->setObjectName(QStringLiteral("accountMail"));
    m_mail->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; border-radius: 8px; padding: 1px 6px; }")
            .arg(Palette::blue.name()));
    mailRow->addWidget(m_mail);
    if (Manager::instance().isChineseAccount()) {
        QLabel *flag = picture(QStringLiteral(":/images/flag_cn.png"), 14);
        flag->setObjectName(QStringLiteral("flag"));
        mailRow->addWidget(flag);
    }
    mailRow->addStretch(1);
    auto *gearIcon = new QLabel;
    gearIcon->setPixmap(gearPixmap());
    auto *gear = new MyCircleButton(
        gearIcon, [this] { m_openSettings(); }, MyCircleButtonOptions{{}, false, 24});
    gear->setObjectName(QStringLiteral("settings"));
    gear->setAccessibleNameKey(QStringLiteral("setting"));
    mailRow->addWidget(gear);
    names->addLayout(mailRow);
    row->addLayout(names, 1);
    return row;
}

void SideMenu::showAccount()
{
    // The menu is 226 wide: a long name or address is cut with an ellipsis, the whole one is in
    // the tooltip.
    const Manager &m = Manager::instance();
    const QString name = m.name.value_or(QString());
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, 150));
    m_name->setToolTip(name);
    const QString address = m.username.value_or(QString());
    m_mail->setText(
        m_mail->fontMetrics().elidedText(address, Qt::ElideRight, m.isChineseAccount() ? 92 : 110));
    m_mail->setToolTip(address);
}

// Side by side, each a picture over its label.
QWidget *SideMenu::quickActions()
{
    auto *quick = new RoundedPanel(Qt::white, CornerRadii::all(12));
    auto *row = new QHBoxLayout(quick);
    row->setContentsMargins(8, 10, 8, 10);
    const auto action = [this, row](const QString &key, const QString &asset, const QString &route) {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(picture(asset, 64), 0, Qt::AlignHCenter);
        stack->addWidget(translated(key, 13), 0, Qt::AlignHCenter);
        auto *button = new MyClickable(content, [this, route] { m_goPage(route); });
        button->setObjectName(key);
        row->addWidget(button, 1);
    };
    action(QStringLiteral("creategroup"), QStringLiteral(":/images/creategroup.png"),
           QStringLiteral("/addgroup"));
    if (Manager::instance().isToC)
        action(QStringLiteral("adddevice"), QStringLiteral(":/images/adddevice.png"),
               QStringLiteral("/adddevice"));
    return quick;
}

// One white card of menu rows, outer corners rounded.
QWidget *SideMenu::menuCard(const QList<Row> &rows)
{
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &entry = rows.at(i);
        const QString key = QString::fromLatin1(entry.key);
        const QString route = QString::fromLatin1(entry.route);
        MyListTitleOptions options;
        options.leading = picture(QString::fromLatin1(entry.asset), 36);
        options.leading->setFixedWidth(36);
        options.action = [this, route] { m_goPage(route); };
        options.rightTitle = Common::getRightArrow();
        options.background = Qt::white;
        options.pressedBackground = QColor(0xFFE0E0E0);
        const bool first = i == 0;
        const bool last = i == rows.size() - 1;
        options.radii = {first ? 12.0 : 0.0, first ? 12.0 : 0.0, last ? 12.0 : 0.0, last ? 12.0 : 0.0};
        options.divider = !last;
        auto *row = new MyListTitle(translated(key, 14), options, card);
        row->setObjectName(key);
        column->addWidget(row);
        // Held by the menu, so the keys act while this page's menu shows.
        if (m_rows.size() < Shortcuts::menuKeyCount)
            Shortcuts::bind(Shortcuts::menuKey(int(m_rows.size())), this, [this, route] { m_goPage(route); });
        m_rows.append({key, row});
    }
    return card;
}
