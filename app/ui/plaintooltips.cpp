#include "plaintooltips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolTip>

namespace {

// The HTML that Qt's rich-text tooltip draws as exactly this text, spaces kept as given.
QString tipHtml(const QString &text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace

void PlainToolTips::install()
{
    static QPointer<PlainToolTips> installed;
    if (installed)
        return;
    installed = new PlainToolTips(qApp);
    qApp->installEventFilter(installed);
}

bool PlainToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const auto *help = static_cast<QHelpEvent *>(event);
    QString text;
    QRect area;
    // A view's rows have their own tooltips; the tip goes once the pointer leaves the row.
    auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
    if (view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        // A delegate that tells the parts of its rows apart answers first.
        QAbstractItemDelegate *delegate = index.isValid() ? view->itemDelegateForIndex(index) : nullptr;
        if (delegate && delegate->property("tipsByPart").toBool()) {
            QStyleOptionViewItem option;
            option.rect = view->visualRect(index);
            option.font = view->font();
            if (delegate->helpEvent(const_cast<QHelpEvent *>(help), view, option, index))
                return true;
        }
        text = index.data(Qt::ToolTipRole).toString();
        area = view->visualRect(index);
    } else {
        text = widget->toolTip();
    }
    // Without a text Qt's own handling shows nothing and offers the event to the parent.
    if (text.isEmpty())
        return false;
    QToolTip::showText(help->globalPos(), tipHtml(text), widget, area, widget->toolTipDuration());
    return true;
}
