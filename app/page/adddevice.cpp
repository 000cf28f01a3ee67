#include "adddevice.h"

#include "common.h"
#include "devicecalls.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "toast.h"
#include "ui/chip.h"
#include "ui/elidedlabel.h"
#include "ui/flowlayout.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/scrollarea.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor okGreen{0xFF4CAF50};

class AddDevicePageState : public BasePageWidgetState
{
public:
    explicit AddDevicePageState(BasePageWidget *page) : BasePageWidgetState(page)
    {
        setLoadSucess();
        QScrollArea *scroll = plainScrollArea(page);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);
        MyButtonOptions grey;
        grey.background = Palette::grey;
        m_pickGroups = new MyButton(
            QString(), [this] { _pickGroups(); }, grey, content);
        m_pickGroups->setObjectName(QStringLiteral("selgroups"));
        column->addWidget(m_pickGroups, 0, Qt::AlignLeft);
        m_chips = new QWidget(content);
        m_chipFlow = new FlowLayout(6, m_chips);
        m_chipFlow->setContentsMargins(0, 6, 0, 6);
        column->addWidget(m_chips);
        column->addSpacing(8);
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(0);
        column->addLayout(m_rows);
        column->addStretch(1);
        scroll->setWidget(content);
        m_body = scroll;

        m_bar = new QWidget(page);
        auto *bar = new QVBoxLayout(m_bar);
        bar->setContentsMargins(12, 8, 12, 8);
        bar->setSpacing(4);
        for (int i = 0; i < 3; ++i) {
            m_notes[i] = Common::getDescptionTextStyle(QString(), 12);
            m_notes[i]->setAlignment(Qt::AlignCenter);
            m_notes[i]->setWordWrap(true);
            bar->addWidget(m_notes[i]);
        }
        bar->addSpacing(4);
        m_fillImei = new MyButton(
            QString(), [this] { _fillImei(); }, {}, m_bar);
        m_fillImei->setObjectName(QStringLiteral("fillImei"));
        m_fillImei->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bar->addWidget(m_fillImei);
        _rebuildChips();
        page->installEventFilter(this);
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("adddevice"));
        m_pickGroups->setText(Messages::tr(QStringLiteral("sel_group_2_join")));
        m_notes[0]->setText(Messages::tr(QStringLiteral("add_dev_msg1")));
        m_notes[1]->setText(Messages::tr(QStringLiteral("add_dev_msg2")));
        m_notes[2]->setText(Messages::tr(QStringLiteral("add_dev_msg3")));
        m_fillImei->setText(Messages::tr(QStringLiteral("fill_imei")));
        bottomBar = m_bar;
        body = m_body;
    }

    // Entering an IMEI is the page's one action and it has no field of its own: Return that no
    // control took presses "Input the IMEI", which ignores it while an IMEI is on its way.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == page() && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && !key->isAutoRepeat() && (key->modifiers() & ~Qt::KeypadModifier) == 0) {
                m_fillImei->click();
                return true;
            }
        }
        return BasePageWidgetState::eventFilter(watched, event);
    }

private:
    // Draws the chips anew from m_groups, so it must be called after each change to that list.
    void _rebuildChips()
    {
        clearLayout(m_chipFlow);
        for (qsizetype i = 0; i < m_groups.size(); ++i) {
            auto *button = removableChip(
                m_groups.at(i).title + QStringLiteral(" x"),
                [this, gid = m_groups.at(i).gid] {
                    // Removal goes by gid and not by position, because positions shift as groups
                    // go. With groups 4, 7 and 9, tapping the chip of 7 leaves 4 and 9.
                    m_groups.removeIf([gid](const GROUP &g) { return g.gid == gid; });
                    _rebuildChips();
                },
                m_chips);
            button->setObjectName(QStringLiteral("chip%1").arg(m_groups.at(i).gid));
            m_chipFlow->addWidget(button);
        }
        // A hidden widget takes no room in the column, so without groups the 6 + 6 of vertical
        // margin leaves no gap.
        m_chips->setVisible(!m_groups.isEmpty());
    }

    // The attempt must already be in m_attempts, because the row number is the size of that list:
    // the first attempt gets disc 1 and the object name "attempt1". Earlier rows are left
    // untouched.
    void _appendRow(const PUSH_IMEI &attempt)
    {
        MyListTitleOptions options;
        options.leading = numberDisc(int(m_attempts.size()));
        options.rightTitle = plainLabel(attempt.status, 13, attempt.isok ? okGreen : Palette::red);
        options.rightTitle->setObjectName(QStringLiteral("status"));
        options.divider = true;
        auto *title = new ElidedLabel(attempt.imei, 14, QColor::fromRgba(Manager::clrTitle));
        title->setObjectName(QStringLiteral("title"));
        auto *row = new MyListTitle(title, options);
        row->setObjectName(QStringLiteral("attempt%1").arg(m_attempts.size()));
        m_rows->addWidget(row);
    }

    void _pickGroups()
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        // Opens the group list in selection mode and waits for its result. Passing this as
        // receiver keeps the handler from running once the state is gone.
        navigator->open(QStringLiteral("/grouplist"),
                        {{QStringLiteral("selMode"), QStringLiteral("true")},
                         {QStringLiteral("selAll2Back"), QStringLiteral("false")}},
                        {}, this, [this](const QVariant &result) {
                            // A page closed without a result hands back an invalid QVariant, which
                            // converts to an empty list. Backing out therefore keeps the groups
                            // chosen before; they are emptied only by removing the chips.
                            const QList<GROUP> picked = result.value<QList<GROUP>>();
                            if (picked.isEmpty())
                                return;
                            // The new choice replaces the old one and is not merged with it, so
                            // the same group cannot appear twice through repeated picking.
                            m_groups = picked;
                            _rebuildChips();
                            setState();
                        });
    }

    void _fillImei()
    {
        Common::InputOptions options;
        options.maxLength = 15;
        Common::showInputDialog(this, Messages::tr(QStringLiteral("reg_p8")), options,
                                [this](const std::optional<QString> &imei) {
                                    // The dialog limits the length to 15, so this stops cancelled
                                    // and shorter input without a message. Only a full 15
                                    // characters that fail isImei() bring up the error below.
                                    if (!imei || imei->size() != 15)
                                        return;
                                    if (!Common::isImei(*imei)) {
                                        Toast::show(Messages::tr(QStringLiteral("errqrcode")), 3);
                                        return;
                                    }
                                    _addDevice(*imei);
                                });
    }

    void _addDevice(const QString &imei)
    {
        QList<qint64> gids;
        for (const GROUP &group : std::as_const(m_groups))
            gids.append(group.gid);
        DeviceCalls::addDevice(imei, gids, this, m_fillImei->busyUntil([this, imei](const Answer<> &rsp) {
            Toast::hide();
            m_attempts.append({imei, rsp.msg, rsp.isSuccess()});
            _appendRow(m_attempts.constLast());
            setState();
        }));
    }

    // Held only by this state, so the list of attempts starts empty each time the page is opened.
    QList<PUSH_IMEI> m_attempts;
    // Stays as it is after an attempt, so the next device goes into the same groups until the
    // choice is changed.
    QList<GROUP> m_groups;
    QWidget *m_body = nullptr;
    MyButton *m_pickGroups = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipFlow = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_notes[3] = {};
    MyButton *m_fillImei = nullptr;
};

} // namespace

AddDevicePage::AddDevicePage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<AddDevicePageState>(this));
}
