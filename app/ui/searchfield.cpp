/*
 * Draws a rounded box around a borderless line editor, with a counts label and a clear button at
 * its end. Every change of the editor's text goes through textEdited, which updates the end of the
 * field and then emits searchChanged. The editor holds the keyboard focus, so its key presses and
 * focus changes are caught by an event filter, which handles Escape and Down and repaints the box.
 */
#include "searchfield.h"

#include "clearbutton.h"
#include "messages.h"
#include "palette.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {
constexpr int kHeight = 36;
}

SearchField::SearchField(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("search"));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    QFont font = m_edit->font();
    font.setPixelSize(13);
    m_edit->setFont(font);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, Palette::darkText);
    palette.setColor(QPalette::PlaceholderText, Palette::grey);
    m_edit->setPalette(palette);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    // Set after the proxy, so the editor gets it too: Tab reaches the field as a whole, and a click
    // anywhere on it puts the cursor in it.
    setFocusPolicy(Qt::StrongFocus);
    connect(m_edit, &QLineEdit::textChanged, this, &SearchField::textEdited);

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("searchCounts"));
    m_counts->setFont(font);
    QPalette countsPalette = m_counts->palette();
    countsPalette.setColor(QPalette::WindowText, Palette::grey);
    m_counts->setPalette(countsPalette);

    m_clear = new ClearButton(this);
    m_clear->setObjectName(QStringLiteral("searchClear"));
    m_clear->setAccessibleName(Messages::tr(QStringLiteral("clear_search")));
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        clear();
        m_edit->setFocus();
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 4, 0);
    layout->setSpacing(6);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_counts);
    layout->addWidget(m_clear);
    // The editor starts empty, so this hides the counts and the button until the first text
    // arrives.
    refreshEnd();
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    m_edit->setText(text);
}

void SearchField::setPlaceholderText(const QString &text)
{
    m_edit->setPlaceholderText(text);
    m_edit->setAccessibleName(text);
}

void SearchField::setCounts(int shown, int total)
{
    // The first arg fills the lowest-numbered marker and the second the next, so a translation
    // needs both: with 3 and 12, "%1 / %2" reads "3 / 12".
    m_counts->setText(Messages::tr(QStringLiteral("search_counts")).arg(shown).arg(total));
}

// Runs for setText as well as for typing, since QLineEdit::textChanged also reports changes made
// by code; setting the same text again emits nothing.
void SearchField::textEdited(const QString &text)
{
    refreshEnd();
    Q_EMIT searchChanged(text);
}

void SearchField::refreshEnd()
{
    const bool searching = !m_edit->text().isEmpty();
    m_counts->setVisible(searching);
    m_clear->setVisible(searching);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    // The border colour follows the editor's focus, but a focus change repaints the editor, not
    // this parent.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // An empty field lets Escape through, so the page behind it can go back.
        if (m_edit->text().isEmpty())
            return false;
        clear();
        return true;
    }
    // Without a visible list, Down stays with the editor.
    if (key->key() == Qt::Key_Down && m_list && m_list->isVisible()) {
        // A list without a current row starts at row 0; an existing current row is kept.
        if (auto *view = qobject_cast<QAbstractItemView *>(m_list.data());
            view && view->model() && !view->currentIndex().isValid() && view->model()->rowCount() > 0)
            view->setCurrentIndex(view->model()->index(0, 0));
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(m_edit->hasFocus() ? Palette::blue : Palette::lightGrey, 1));
    // The 1-pixel pen is centred on the path, so the half-pixel inset keeps it whole: at 36 high,
    // the bottom line runs at 35.5 and covers 35 to 36.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
