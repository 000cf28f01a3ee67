/*
 * Shows the members of a group shared by others and lets the user add devices to it. The page's
 * request gives the group's gid and the token that go with both the member query and the change.
 * _getMembers() loads the list, _onMembers() decides between the rows, a status text and leaving
 * the page, and a successful addition loads the list again. The add button stays off until a list
 * has arrived, because the picker is given the present members.
 */
#include "memberlistwithshare.h"

#include "basepage.h"
#include "common.h"
#include "const.h"
#include "devicelist.h"
#include "groupcalls.h"
#include "grouplist.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "toast.h"
#include "ui/elidedlabel.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/scrollarea.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Fixed texts: they read the same in every language.
const QString sharedNotice = QStringLiteral(
    "This is a shared group from others, you may not know the other people in the group. \n"
    "Please pay attention to your privacy. \n"
    "This sharing group may be shared by accounts from other countries or regions, and may consume the "
    "device's international traffic\n");
const QColor myDeviceGreen{0xFF4CAF50};

class MemberListWithSharePageState : public QObject
{
public:
    // A child of the page and deleted with it; callbacks are bound to this object.
    explicit MemberListWithSharePageState(MemberListWithSharePage *page)
        : QObject(page), m_page(page), m_gid(page->request().intVal(QStringLiteral("gid"))),
          m_token(page->request().text(QStringLiteral("token")).value_or(QString()))
    {
        // Without this the page would not paint the Window colour set below.
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, BACKGROUD_COLOR);
        page->setPalette(palette);

        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(
            new MyAppBar(page->request().text(QStringLiteral("gname")).value_or(QString()), page));

        m_status = plainLabel(QString(), 12, Palette::secondaryText);
        m_status->setObjectName(QStringLiteral("loadStatus"));
        m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_status->setContentsMargins(0, 12, 0, 0);
        QScrollArea *scroll = plainScrollArea();
        auto *content = new QWidget;
        auto *list = new QVBoxLayout(content);
        list->setContentsMargins(12, 12, 12, 12);
        list->setSpacing(0);
        QLabel *notice = plainLabel(sharedNotice, 12, Palette::grey);
        notice->setObjectName(QStringLiteral("notice"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        list->addWidget(notice);
        // The rows have a layout of their own, so clearing them leaves the notice above and the
        // stretch below in place.
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(0);
        list->addLayout(m_rows);
        list->addStretch(1);
        scroll->setWidget(content);
        // In the page's layout before anything goes in: a stacked layout shows what it is given,
        // and a widget without a parent shows as a window of its own.
        m_body = new QStackedLayout;
        column->addLayout(m_body, 1);
        // The order fixes the indexes used later: 0 is the status text, 1 the scrolled list.
        m_body->addWidget(m_status);
        m_body->addWidget(scroll);

        auto *bar = new QWidget(page);
        bar->setFixedHeight(56);
        auto *barRow = new QVBoxLayout(bar);
        barRow->setContentsMargins(12, 8, 12, 8);
        m_add = new MyButton(QStringLiteral("Add device"), [this] { _addDevices(); });
        m_add->setObjectName(QStringLiteral("addDevice"));
        // Fills what the margins leave of the bar: 56 - 8 - 8 = 40 pixels in height.
        m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_add->setDisabled(true);
        barRow->addWidget(m_add);
        column->addWidget(bar);

        _showStatus(Messages::tr(QStringLiteral("loading")));
        Common::delayRun(this, [this] { _getMembers(); });
    }

private:
    void _showStatus(const QString &text)
    {
        m_status->setText(text);
        m_body->setCurrentIndex(0);
    }

    void _getMembers()
    {
        GroupCalls::getPocDeviceListInGroup<POC_DEVICE>(
            m_gid, m_token, this, [this](const Answer<QList<POC_DEVICE>> &rsp) { _onMembers(rsp); });
    }

    // Three outcomes: code -2 leaves the page, a missing value empties it and shows the failure,
    // and a list replaces the members. It serves the first load and the reload after an addition
    // alike.
    void _onMembers(const Answer<QList<POC_DEVICE>> &rsp)
    {
        // Tested before the value, since this answer ends the page and must not be shown as an
        // ordinary failure.
        if (rsp.ret == -2) {
            // The code is no longer good: say so over the page beneath, where the operator lands.
            Toast::show(rsp.msg, 2);
            Navigator::backFrom(m_page);
            return;
        }
        if (!rsp.value) {
            // Only what is shown can be acted on: no stale member list goes to the picker.
            m_members.clear();
            _rebuildRows();
            m_add->setDisabled(true);
            _showStatus(Messages::tr(QStringLiteral("failed")));
            return;
        }
        m_members = *rsp.value;
        // On for an empty group as well, so that a first device can be added.
        m_add->setDisabled(false);
        _rebuildRows();
        if (m_members.isEmpty())
            _showStatus(Messages::tr(QStringLiteral("empty")));
        else
            m_body->setCurrentIndex(1);
    }

    void _rebuildRows()
    {
        // The rows are built anew from m_members; without clearing, a reload would append them
        // below the old ones.
        clearLayout(m_rows);
        const qint64 me = Manager::instance().userId;
        for (const POC_DEVICE &member : std::as_const(m_members)) {
            // Ownership goes by the account's user id and decides both the text and the colour at
            // the right.
            const bool mine = member.user_id == me;
            MyListTitleOptions options;
            auto *picture = new QLabel;
            // Scaled for the screen's pixel ratio, so that the picture stays sharp at a height of
            // 24.
            picture->setPixmap(Pixmaps::tinted(
                Pixmaps::toHeight(QStringLiteral(":/images/device.png"), 24, qApp->devicePixelRatio()),
                Palette::blue));
            options.leading = picture;
            QLabel *owner = plainLabel(mine ? QStringLiteral("My device") : QStringLiteral("Others' device"),
                                       12, mine ? myDeviceGreen : Palette::grey);
            owner->setObjectName(QStringLiteral("owner"));
            options.rightTitle = owner;
            options.divider = true;
            options.background = Qt::white;
            auto *row = new MyListTitle(new ElidedLabel(member.name, 14, QColor::fromRgba(Manager::clrTitle)),
                                        options);
            // Named by uid, so that a row can be found: uid 42 gives "member42".
            row->setObjectName(QStringLiteral("member%1").arg(member.uid));
            m_rows->addWidget(row);
        }
    }

    // Hands the picker the uids of the members on show; what is picked there goes on to
    // _addShared().
    void _addDevices()
    {
        QList<qint64> uids;
        for (const POC_DEVICE &member : std::as_const(m_members))
            uids.append(member.uid);
        DeviceListPage::pickDevices(this, uids, [this](const QList<qint64> &picked) { _addShared(picked); });
    }

    // The button is busy until the answer comes, which keeps a second request from being started
    // with it meanwhile.
    void _addShared(const QList<qint64> &uids)
    {
        GroupCalls::modifyGroupMemberWithShare(m_gid, uids, m_token, this,
                                               m_add->busyUntil([this](const Answer<> &rsp) {
                                                   // The list is asked for again instead of adding the
                                                   // picked devices here, so the rows show what the
                                                   // service holds. The old rows stay until that
                                                   // answer, and the message appears on success and
                                                   // failure alike.
                                                   if (rsp.isSuccess())
                                                       _getMembers();
                                                   Toast::show(rsp.msg, 2, 0);
                                               }));
    }

    MemberListWithSharePage *m_page;
    const qint64 m_gid;
    const QString m_token;
    QList<POC_DEVICE> m_members;
    QLabel *m_status;
    // Switches between the status text and the list; one of them is visible at a time.
    QStackedLayout *m_body;
    QVBoxLayout *m_rows;
    MyButton *m_add;
};

} // namespace

MemberListWithSharePage::MemberListWithSharePage(const RouteRequest &request, QWidget *parent)
    : Page(request, parent)
{
    // The application bar carries the window buttons.
    setShowsTitleBar(false);
    // The pointer is not kept, because the page is the parent and owns the object.
    new MemberListWithSharePageState(this);
}
