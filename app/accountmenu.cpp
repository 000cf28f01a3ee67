/*
 * Shows remembered accounts as a popup list driven by mouse and keyboard, with one highlighted
 * row. Entries must be set before popUpUnder, which does nothing while the list is empty. Clicks
 * and keys end in the same two signals: a pick closes the popup first, while a forget request
 * leaves the rows alone until the owner calls setEntries again. m_current indexes m_rows, with -1
 * for no row, and setCurrent keeps it in step with the row highlight.
 */
#include "accountmenu.h"

#include "messages.h"
#include "ui/labels.h"
#include "ui/mycirclebutton.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/pressable.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

class AccountRow : public Pressable
{
public:
    AccountRow(const AccountMenu::Entry &entry, std::function<void()> pick, std::function<void()> forget,
               QWidget *parent)
        : Pressable(std::move(pick), parent), m_username(entry.username)
    {
        setObjectName(QStringLiteral("account"));
        setAccessibleName(entry.username);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(entry.name.isEmpty() ? 40 : 52);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 4, 4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        if (!entry.name.isEmpty())
            texts->addWidget(plainLabel(entry.name, 14, Palette::darkText, this));
        texts->addWidget(plainLabel(entry.username, entry.name.isEmpty() ? 14 : 12,
                                    entry.name.isEmpty() ? Palette::darkText : Palette::secondaryText, this));
        // Mouse events pass through the texts to the row. The loop runs before the trash icon is
        // made, so that label is not affected.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(texts, 1);

        auto *icon = new QLabel;
        icon->setPixmap(
            Pixmaps::tinted(Pixmaps::toHeight(QStringLiteral(":/images/trash.png"), 16, 2.0), Palette::grey));
        auto *forgetButton =
            new MyCircleButton(icon, std::move(forget), MyCircleButtonOptions{{}, false, 32}, this);
        forgetButton->setObjectName(QStringLiteral("forgetAccount"));
        forgetButton->setToolTip(Messages::tr(QStringLiteral("forget_account")));
        forgetButton->setAccessibleName(Messages::tr(QStringLiteral("forget_account")));
        forgetButton->setCursor(Qt::PointingHandCursor);
        row->addWidget(forgetButton);
    }

    const QString &username() const { return m_username; }

    void setCurrent(bool current)
    {
        m_isCurrent = current;
        update();
    }

protected:
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

    void paintEvent(QPaintEvent *) override
    {
        // Hover and press are read while painting, which is why entering and leaving only ask for
        // a repaint. An idle row paints nothing and the menu's white shows; a pressed row gets
        // twice the tint of a hovered or current one.
        if (!m_isCurrent && !underMouse() && !isDown())
            return;
        QColor shade = Palette::blue;
        shade.setAlphaF(isDown() ? 0.2 : 0.1);
        QPainter(this).fillRect(rect(), shade);
    }

private:
    QString m_username;
    bool m_isCurrent = false;
};

AccountMenu::AccountMenu(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("accountMenu"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    look.setColor(QPalette::WindowText, Palette::lightGrey);
    setPalette(look);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 4, 1, 4);
    m_layout->setSpacing(0);
}

void AccountMenu::setEntries(const QList<Entry> &entries)
{
    // The name is kept instead of the index, because the same account may sit at another index in
    // the new list.
    const QString current = m_current >= 0 ? m_rows.at(m_current)->username() : QString();
    // Later: the forget control of a row may be what asked for the new entries.
    for (AccountRow *row : std::as_const(m_rows)) {
        row->hide();
        m_layout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    // Cleared with the rows, or the next setCurrent would apply the old index to the new rows.
    m_current = -1;
    for (const Entry &entry : entries) {
        // The closures need a copy of their own, since the entry belongs to the caller's list.
        const QString username = entry.username;
        auto *row = new AccountRow(
            entry, [this, username] { pick(username); },
            [this, username] { Q_EMIT forgetRequested(username); }, this);
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    if (m_rows.isEmpty()) {
        close();
        return;
    }
    // After a row was forgotten, the one that took its place is current.
    int keep = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->username() == current)
            keep = i;
    }
    setCurrent(qMin(keep, int(m_rows.size()) - 1));
    // A hidden popup can wait: popUpUnder adjusts the size before showing it.
    if (isVisible())
        adjustSize();
}

void AccountMenu::popUpUnder(QWidget *anchor)
{
    if (m_rows.isEmpty())
        return;
    setCurrent(0);
    // The width is fixed first, so that adjustSize finds the height that goes with it.
    setFixedWidth(anchor->width());
    adjustSize();
    move(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    show();
    setFocus(Qt::PopupFocusReason);
}

void AccountMenu::setCurrent(int row)
{
    if (m_current >= 0 && m_current < m_rows.size())
        m_rows.at(m_current)->setCurrent(false);
    m_current = row;
    if (row >= 0)
        m_rows.at(row)->setCurrent(true);
}

void AccountMenu::pick(const QString &username)
{
    close();
    Q_EMIT picked(username);
}

void AccountMenu::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_rows.size());
    switch (event->key()) {
    case Qt::Key_Down:
        // The highlight stops at the ends: with three rows, Down on row 2 gives min(3, 2) = 2, and
        // Up on row 0 gives max(-1, 0) = 0.
        setCurrent(qMin(m_current + 1, count - 1));
        break;
    case Qt::Key_Up:
        setCurrent(qMax(m_current - 1, 0));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current >= 0)
            pick(m_rows.at(m_current)->username());
        break;
    case Qt::Key_Delete:
        if (m_current >= 0)
            Q_EMIT forgetRequested(m_rows.at(m_current)->username());
        break;
    default:
        QFrame::keyPressEvent(event); // Escape closes the popup
    }
}
