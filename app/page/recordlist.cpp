/*
 * Lets the user pick a day and lists the groups recorded on it, each row opening its recording for
 * playback. A picked day empties the list, then two requests follow one another: the day's
 * records, and a size check whose answer supplies the items shown. Both answers are dropped if a
 * newer pick has raised m_loading meanwhile. The widgets are made once in the constructor; build()
 * refreshes texts and visibility, while the rows are rebuilt apart from it whenever m_items
 * changes.
 */
#include "recordlist.h"

#include "common.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "recordingcalls.h"
#include "records.h"
#include "ui/datetimepicker.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/scrollarea.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Used both to write and to read m_date. What Common::getNow() returns must have this form too, or
// the parse in _pickDate() gives an invalid date.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

class RecordListPageState : public BasePageWidgetState
{
public:
    explicit RecordListPageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        // Nothing loads before a day is picked, and until then the load line is blank.
        setLoading(false, QString());
        m_body = new QWidget(page);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(12, 16, 12, 12);
        column->setSpacing(12);
        MyButtonOptions look;
        look.width = 100;
        look.height = 32;
        look.padding = {4, 0, 4, 0};
        m_dateButton = new MyButton(
            QString(), [this] { _pickDate(); }, look);
        m_dateButton->setObjectName(QStringLiteral("date"));
        column->addWidget(m_dateButton, 0, Qt::AlignHCenter);
        // The slot and the list have the same stretch and build() shows one at a time, so
        // whichever is visible gets the height below the button.
        m_statusSlot = new QVBoxLayout;
        column->addLayout(m_statusSlot, 1);

        m_list = plainScrollArea(m_body);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // The rows have a layout of their own, so clearing them leaves the stretch below, which
        // keeps a short list at the top.
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(0);
        rows->addLayout(m_rows);
        rows->addStretch(1);
        m_list->setWidget(content);
        column->addWidget(m_list, 1);
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("recplay"));
        m_dateButton->setText(m_date.value_or(Messages::tr(QStringLiteral("sel_date"))));
        // Null means there is nothing to report and the rows are shown instead. A status widget
        // joins the slot once and is later hidden, not removed, so the slot is empty only until
        // the first one arrives.
        QWidget *status = getLoadWidget(m_items.size());
        if (status && m_statusSlot->indexOf(status) < 0)
            m_statusSlot->addWidget(status);
        if (QLayoutItem *slot = m_statusSlot->itemAt(0))
            slot->widget()->setVisible(status != nullptr);
        m_list->setVisible(status == nullptr);
        body = m_body;
    }

private:
    void _pickDate()
    {
        // Fills m_date on the first press, as it is dereferenced below. Loading still waits for
        // the picker's answer.
        if (!m_date) {
            m_date = Common::getNow();
            setState();
        }
        const QDate day = QDate::fromString(*m_date, dateFormat);
        // The picker keeps within the range its edit field can show; the page sets none of its own.
        const QDateTime earliest(QDate(1752, 9, 14), QTime(0, 0));
        const QDateTime latest(QDate(9999, 12, 31), QTime(23, 59));
        DateTimePicker::show(this, QDateTime(day, QTime::currentTime()), earliest, latest,
                             [this](const std::optional<QDateTime> &picked) {
                                 if (picked)
                                     _showDay(picked->date());
                             });
    }

    void _showDay(QDate day)
    {
        // The old rows go before the new date appears, so they never stand under the wrong day.
        // m_date must be set before _load(), which dereferences it.
        setLoading();
        m_items.clear();
        _rebuildRows();
        m_date = day.toString(dateFormat);
        setState();
        _load();
    }

    // Each load takes the next number. If day A starts as 1 and day B as 2, A's answer finds 1
    // against 2 and is ignored.
    void _load()
    {
        // A day picked while another still loads: only the latest one's answers count.
        const int loading = ++m_loading;
        RecordingCalls::getRecordFileList2(*m_date, this,
                                           [this, loading](const Answer<RecordingCalls::RecordingDay> &rsp) {
                                               if (loading == m_loading)
                                                   _onList(rsp);
                                           });
    }

    void _onList(const Answer<RecordingCalls::RecordingDay> &rsp)
    {
        if (!rsp.value) {
            setLoadFailed(true);
            return;
        }
        setLoading(true, Messages::tr(QStringLiteral("loadrec")));
        // The size check runs under the number of the load it belongs to, so a new pick cancels
        // the effect of either step.
        RecordingCalls::checkSizes(rsp.value->chkurl, rsp.value->items, this,
                                   [this, loading = m_loading](std::optional<QList<REC_ITEM>> items) {
                                       if (loading == m_loading)
                                           _onSizes(std::move(items));
                                   });
    }

    // No value is a failure; an empty list is a success with no rows.
    void _onSizes(std::optional<QList<REC_ITEM>> items)
    {
        if (!items) {
            setLoadFailed(true);
            return;
        }
        m_items = std::move(*items);
        _rebuildRows();
        setLoadSucess(true);
    }

    void _rebuildRows()
    {
        clearLayout(m_rows);
        for (const REC_ITEM &item : std::as_const(m_items))
            m_rows->addWidget(_row(item));
    }

    MyListTitle *_row(const REC_ITEM &item)
    {
        auto *icon = new QLabel;
        icon->setPixmap(
            Pixmaps::toHeight(QStringLiteral(":/images/mygroup.png"), 24, qApp->devicePixelRatio()));
        auto *right = new QWidget;
        auto *rightRow = new QHBoxLayout(right);
        rightRow->setContentsMargins(0, 0, 0, 0);
        rightRow->setSpacing(4);
        QLabel *duration = plainLabel(item.duration, 14, Palette::grey);
        duration->setObjectName(QStringLiteral("duration"));
        rightRow->addWidget(duration);
        rightRow->addWidget(Common::getRightArrow());

        MyListTitleOptions options;
        options.leading = icon;
        options.rightTitle = right;
        options.divider = true;
        options.pressedBackground = QColor(0xFFEEEEEE);
        // The item is captured by value, so the action does not depend on m_items, which the next
        // pick clears.
        options.action = [this, item] { _open(item); };
        auto *title = new ElidedLabel(item.name, 14, QColor::fromRgba(Manager::clrTitle));
        title->setObjectName(QStringLiteral("title"));
        auto *row = new MyListTitle(title, options);
        row->setObjectName(QStringLiteral("record%1").arg(item.gid));
        return row;
    }

    void _open(const REC_ITEM &item)
    {
        // A row without recorded data stays in the list but does not open.
        if (item.fsize <= 0)
            return;
        if (Navigator *navigator = Navigator::instance())
            navigator->open(QStringLiteral("/playback"), {}, QVariant::fromValue(item));
    }

    std::optional<QString> m_date;
    QList<REC_ITEM> m_items;
    int m_loading = 0;

    QWidget *m_body;
    MyButton *m_dateButton;
    QVBoxLayout *m_statusSlot;
    QScrollArea *m_list;
    QVBoxLayout *m_rows;
};

} // namespace

RecordListPage::RecordListPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<RecordListPageState>(this));
}
