#include "shortcutsoverview.h"

#include "messages.h"
#include "modaloverlay.h"
#include "mybutton.h"
#include "palette.h"
#include "roundedpanel.h"
#include "shortcuts.h"
#include "ui/labels.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ShortcutsOverview {

QList<QPair<QString, QString>> rows(const QStringList &menuKeys)
{
    QList<QPair<QString, QString>> shown;
    for (const Shortcuts::Entry &entry : Shortcuts::table())
        shown.append({Shortcuts::name(entry.id), Shortcuts::keyText(entry.id)});
    for (int i = 0; i < menuKeys.size() && i < Shortcuts::menuKeyCount; ++i)
        shown.append(
            {Messages::tr(menuKeys.at(i)), Shortcuts::menuKey(i).toString(QKeySequence::NativeText)});
    return shown;
}

void open(QWidget *host, const QStringList &menuKeys)
{
    if (!host)
        return;
    auto *card = new RoundedPanel(Qt::white, CornerRadii::all(12));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    QLabel *title = plainLabel(Messages::tr(QStringLiteral("shortcuts")), 16, Palette::darkText);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    int line = 0;
    for (const auto &[name, keys] : rows(menuKeys)) {
        QLabel *what = plainLabel(name, 13, Palette::darkText);
        what->setObjectName(QStringLiteral("shortcutName"));
        QLabel *key = plainLabel(keys, 13, Palette::blue);
        key->setObjectName(QStringLiteral("shortcutKeys"));
        key->setWordWrap(true);
        grid->addWidget(what, line, 0);
        grid->addWidget(key, line, 1);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto *overlay = new ModalOverlay(host, card, ModalOverlay::Placement::Centre, true);
    overlay->setObjectName(QStringLiteral("shortcutsOverview"));
    overlay->setContentWidth(560);
    auto *close = new MyButton(Messages::tr(QStringLiteral("ok")), [overlay] { overlay->finish(); });
    close->setObjectName(QStringLiteral("closeOverview"));
    column->addWidget(close, 0, Qt::AlignHCenter);
    overlay->setDefaultButton(close);
    overlay->open();
}

} // namespace ShortcutsOverview
