#include "devicedetail.h"

#include "common.h"
#include "devicecalls.h"
#include "lists/onlinestate.h"
#include "lists/uidmergemodel.h"
#include "messages.h"
#include "navigator.h"
#include "presence.h"
#include "records.h"
#include "toast.h"
#include "ui/liverefresh.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/watchtoggle.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVariantMap>

namespace {

const QColor redAccent{0xFFFF5252};
// The name row comes right after the IMEI row.
constexpr qsizetype nameRow = 1;

class DeviceDetailPageState : public SomethingDetailPageState
{
public:
    explicit DeviceDetailPageState(DeviceDetailPage *page) : SomethingDetailPageState(page), m_page(page)
    {
        m_live = new LiveRefresh(page, [this] { _refresh(); });
        // A rename or a command on its way: the rows stay as they are until it is answered.
        m_live->waitWhile([this] { return m_changes > 0; });
        QObject::connect(&Presence::instance(), &Presence::changed, this, [this](qint64 uid) {
            if (device && device->uid == uid)
                setState();
        });
    }

    // Empty until the first good answer and not reset afterwards. The action methods dereference
    // it unchecked, which holds because the rename row and the bottom bar exist only once it is
    // set.
    std::optional<POC_DEVICE> device;

protected:
    void initState() override
    {
        // The timer is tied to this object, so a page closed within the 200 ms sends no request.
        QTimer::singleShot(200, this, [this] { _load(); });
    }

    void build() override
    {
        _fillRows();
        SomethingDetailPageState::build();
        m_live->retranslate();
        headerActions = {m_live->staleLine()};
        bottomBar = device ? _bottomBar() : nullptr;
        _addWatchActions();
    }

    // Watching the device, and its location, from its page header once it is known; after
    // whatever else the header holds.
    void _addWatchActions()
    {
        if (!device)
            return;
        if (!m_watch) {
            m_watch = new WatchToggle(WatchToggle::What::Device, device->uid, device->name, m_page);
            m_watch->setObjectName(QStringLiteral("watchDevice"));
            m_watchLocation = new WatchToggle(WatchToggle::What::Location, device->uid, device->name, m_page);
            m_watchLocation->setObjectName(QStringLiteral("watchLocation"));
        }
        m_watch->setName(device->name);
        m_watchLocation->setName(device->name);
        headerActions.removeAll(m_watch);
        headerActions.removeAll(m_watchLocation);
        headerActions << m_watch << m_watchLocation;
    }

private:
    void _load()
    {
        m_today = Common::getNow();
        DeviceCalls::getDevice(m_page->iccid, this,
                               [this](const Answer<POC_DEVICE> &rsp) { _onDevice(rsp); });
    }

    void _onDevice(const Answer<POC_DEVICE> &rsp)
    {
        if (rsp.value) {
            device = rsp.value;
            LiveRefresh::observe(*device);
            setLoadSucess();
            m_live->started();
        } else {
            setLoadFailed();
        }
        setState();
    }

    void _refresh()
    {
        m_today = Common::getNow();
        DeviceCalls::getDevice(m_page->iccid, this, [this](const Answer<POC_DEVICE> &rsp) {
            if (rsp.value) {
                LiveRefresh::observe(*rsp.value);
                // Rows are made afresh when drawn: only a change is worth the redraw.
                const bool changed = !device || !UidMergeModel::sameDevice(*device, *rsp.value);
                device = rsp.value;
                if (changed)
                    setState();
            }
            m_live->finished(rsp.value.has_value());
        });
    }

    // Counts the operator's changes from the dialog that starts one to the answer that ends it.
    template <typename Done> auto _change(Done done)
    {
        ++m_changes;
        return [this, done = std::move(done)](auto &&...answer) {
            --m_changes;
            done(std::forward<decltype(answer)>(answer)...);
        };
    }

    // Labels are looked up at every drawing step, so a language switch reaches the rows too.
    void _fillRows()
    {
        rows.clear();
        if (!device)
            return;
        const POC_DEVICE &d = *device;
        const QString copy = QStringLiteral(":/images/copy.png");
        const auto copyRow = [&](const QString &label, const QString &text) {
            rows.append(
                {label + text, copy, std::nullopt, std::nullopt, [text] { Common::setClipboardData(text); }});
        };
        copyRow(QStringLiteral("IMEI: "), d.iccid);
        rows.append({Messages::tr(QStringLiteral("name")) + QStringLiteral(": ") + d.name,
                     QStringLiteral(":/images/edit.png"), std::nullopt, std::nullopt, [this] { _rename(); }});
        if (!d.iccid1.value_or(QString()).isEmpty())
            copyRow(QStringLiteral("ICCID-1: "), *d.iccid1);
        if (!d.iccid2.value_or(QString()).isEmpty())
            copyRow(QStringLiteral("ICCID-2: "), *d.iccid2);
        rows.append({Messages::tr(QStringLiteral("status")),
                     std::nullopt,
                     d.disabled < 1 ? QStringLiteral("Normal") : QStringLiteral("Disabled"),
                     std::nullopt,
                     {}});
        const OnlineState::Shown online = OnlineState::of(d.uid, d.online);
        rows.append(
            {Messages::tr(QStringLiteral("online_line")), std::nullopt, online.text, online.colour, {}});
        rows.append({Messages::tr(QStringLiteral("regdate")),
                     std::nullopt,
                     d.reg_time.value_or(QString()),
                     std::nullopt,
                     {}});
        _expiryRow(Messages::tr(QStringLiteral("poc")), d.expired_time);
        _expiryRow(QStringLiteral("GPS"), d.gps_expired_time);
        _expiryRow(Messages::tr(QStringLiteral("record")), d.rec_expired_time);
    }

    // Dates are local date texts, so text order is date order; a period ending today still runs,
    // and one without a date counts as ended.
    void _expiryRow(const QString &label, const std::optional<QString> &date)
    {
        const QString text = date.value_or(QString());
        // Equal texts are not less, which keeps the last day in grey. An empty date is red and
        // leaves nothing after the colon.
        const bool ended = text.isEmpty() || text < m_today;
        rows.append({label,
                     std::nullopt,
                     Messages::tr(QStringLiteral("expdate")) + QStringLiteral(": ") + text,
                     ended ? std::optional<QColor>(Palette::red) : std::optional<QColor>(Palette::grey),
                     {}});
    }

    QWidget *_bottomBar()
    {
        // The bar is made once, at the first build with a device, and kept; later builds only
        // renew the texts.
        if (!m_bar) {
            m_bar = new QWidget(m_page);
            auto *row = new QHBoxLayout(m_bar);
            row->setContentsMargins(12, 8, 12, 8);
            row->setSpacing(12);
            const auto button = [&](const char *name, const char *icon, const QColor &color,
                                    std::function<void()> action) {
                MyButtonOptions look;
                look.background = Qt::white;
                look.textColor = Qt::black;
                look.icon = QString::fromLatin1(icon);
                look.iconColor = color;
                auto *b = new MyButton(QString(), std::move(action), look);
                b->setObjectName(QString::fromLatin1(name));
                // With the width hint ignored and equal stretch, the four buttons share the bar
                // evenly however long their texts are.
                b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
                row->addWidget(b, 1);
                return b;
            };
            m_joinGroup =
                button("joinGroup", ":/images/b_group.png", Palette::blueAccent, [this] { _joinGroups(); });
            m_delete = button("delete", ":/images/trash.png", redAccent, [this] { _delete(); });
            // The handler reads m_restart when clicked; while this line runs the member is still
            // null, so capturing its value here would not do.
            m_restart = button("restart", ":/images/b_reset.png", Palette::blue,
                               [this] { _sendCommand(m_restart, QStringLiteral("RESET")); });
            m_powerOff = button("powerOff", ":/images/b_shut.png", Palette::blue,
                                [this] { _sendCommand(m_powerOff, QStringLiteral("SHUTDOWN")); });
        }
        m_joinGroup->setText(Messages::tr(QStringLiteral("join_group")));
        m_delete->setText(Messages::tr(QStringLiteral("delete")) + Messages::tr(QStringLiteral("space")) +
                          StringExtension::firstLower(Messages::tr(QStringLiteral("device"))));
        m_restart->setText(Messages::tr(QStringLiteral("restart")));
        m_powerOff->setText(Messages::tr(QStringLiteral("poweroff")));
        return m_bar;
    }

    void _rename()
    {
        Common::InputOptions options;
        options.limitedChineseWordsLength = 8;
        options.showCountTip = true;
        options.value = device->name;
        // The current name fills the field and hides the hint, so the field is named apart from it.
        options.spokenName = Messages::tr(QStringLiteral("dev_name"));
        Common::showInputDialog(this, Messages::tr(QStringLiteral("input_dev_name")), options,
                                _change([this](std::optional<QString> name) {
                                    if (name && !name->isEmpty())
                                        _sendName(*name);
                                }));
    }

    void _sendName(const QString &name)
    {
        const qint64 uid = device->uid;
        Done<> done = [this, uid, name](const Answer<> &rsp) {
            Toast::show(rsp.msg);
            if (!rsp.isSuccess())
                return;
            backResult = QVariantMap{{QStringLiteral("uid"), uid},
                                     {QStringLiteral("action"), QStringLiteral("name")},
                                     {QStringLiteral("param"), name}};
            _load();
        };
        if (Pressable *row = rowControl(nameRow))
            done = row->busyUntil(std::move(done));
        DeviceCalls::modifyDeviceName(uid, name, this, _change(std::move(done)));
    }

    void _joinGroups()
    {
        if (Navigator *navigator = Navigator::instance())
            navigator->open(QStringLiteral("/updateDevGroup"),
                            {{QStringLiteral("uid"), QString::number(device->uid)},
                             {QStringLiteral("title"), Messages::tr(QStringLiteral("sel_group"))}});
    }

    void _sendCommand(MyButton *button, const QString &cmd)
    {
        const QString question = Messages::tr(QStringLiteral("send_dev_cmd1")) + u' ' + cmd + u' ' +
                                 Messages::tr(QStringLiteral("send_dev_cmd2"));
        Common::showConfirmDialog(
            this, question, 2, {}, _change([this, button, cmd](std::optional<int> answer) {
                if (answer != 1)
                    return;
                DeviceCalls::sendDeviceCmd(
                    device->uid, cmd, this,
                    _change(button->busyUntil([](const Answer<> &rsp) { Toast::show(rsp.msg); })));
            }));
    }

    void _delete()
    {
        Common::ConfirmOptions options;
        options.ext = Messages::tr(QStringLiteral("del_dev_exinfo"));
        options.destructive = true;
        Common::showConfirmDialog(this, Messages::tr(QStringLiteral("del_dev_confirm")), 2, options,
                                  [this](std::optional<int> answer) {
                                      if (answer == 1)
                                          _sendDelete();
                                  });
    }

    void _sendDelete()
    {
        const qint64 uid = device->uid;
        DeviceCalls::delDevice(uid, this, m_delete->busyUntil([this, uid](const Answer<> &rsp) {
            Toast::show(rsp.msg);
            if (rsp.isSuccess())
                Navigator::backFrom(m_page, QVariantMap{{QStringLiteral("uid"), uid},
                                                        {QStringLiteral("action"), QStringLiteral("del")},
                                                        {QStringLiteral("param"), QVariant()}});
        }));
    }

    DeviceDetailPage *m_page;
    LiveRefresh *m_live;
    int m_changes = 0;
    QString m_today;
    WatchToggle *m_watch = nullptr;
    WatchToggle *m_watchLocation = nullptr;
    QWidget *m_bar = nullptr;
    MyButton *m_joinGroup = nullptr;
    MyButton *m_delete = nullptr;
    MyButton *m_restart = nullptr;
    MyButton *m_powerOff = nullptr;
};

} // namespace

// A route without an iccid gives an empty text, which is still sent. The state reads iccid through
// the page when it loads, by which time it is set.
DeviceDetailPage::DeviceDetailPage(const RouteRequest &request, QWidget *parent)
    : SomethingDetailPage(request, QStringLiteral("dev_detail"), parent),
      iccid(request.text(QStringLiteral("iccid")).value_or(QString()))
{
    setPageState(std::make_unique<DeviceDetailPageState>(this));
}
