#include "audioplayer.h"
#include "consolefixture.h"
#include "fakeplayer.h"
#include "hands.h"
#include "mapview.h"
#include "page/devicelist.h"
#include "recordingfixture.h"
#include "records.h"
#include "serviceorigin.h"
#include "startup.h"
#include "ui/pressable.h"
#include "webviewmap.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

namespace {

// The map page is not looked at here: a view that answers every script at once.
class BlankMapView : public QWidget, public MapView
{
public:
    QWidget *widget() override { return this; }
    void evaluate(const QString &, std::function<void(const QVariant &)> done) override
    {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(QVariant()); });
    }
};

class BlankMaps : public MapViewFactory
{
public:
    MapView *create(const QUrl &, std::function<void(bool)> loaded, std::function<void()>) override
    {
        auto *view = new BlankMapView;
        QTimer::singleShot(0, view, [loaded] { loaded(true); });
        return view;
    }
};

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A page fading in churns a hundred MiB or so through the sanitizer's quarantine (256 MiB at
// most); reading the large image grows the process by all of it.
constexpr qint64 saneGrowthKiB = 384 * 1024;
constexpr qint64 largeImageBytes = 512 * 1024 * 1024;

// What a user reads on a label: its text, or what Qt draws of it when it takes it for HTML.
QString readable(const QLabel *label)
{
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

QLabel *toolTipLabel()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"qtooltip_label" && top->isVisible())
            return qobject_cast<QLabel *>(top);
    }
    return nullptr;
}

QString pathOf(const QWidget *w)
{
    QStringList parts;
    for (; w; w = w->parentWidget())
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
    return parts.join(u'/');
}

QModelIndex rowNamed(const QAbstractItemView *view, const QString &name)
{
    return OnScreen::rowWith(view, Qt::DisplayRole, name);
}

enum class List
{
    Devices,
    DevicePicker,
    Groups,
    GroupPicker,
    Members,
    FixAges,
    Talks,
};

const RouteRequest::Params pickerParams{{"selMode", "true"}, {"userId", "0"}, {"selAll2Back", "false"}};

} // namespace

Q_DECLARE_METATYPE(List)

// Names from the service are text: whatever they look like, the console shows them as they are and
// never takes them for markup, which could load any local file an <img> names.
class TestMarkupNames : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    BlankMaps m_maps;
    SilentPlayers m_players;
    QTemporaryDir m_dir;
    QString m_largeImage;
    QByteArray m_talks;

    Sim::Server &server() { return m_console.server; }
    Sim::Data &data() { return m_console.server.data(); }

    // The large file comes first: a console that loads what a name points at fails on it, and the
    // case ends before /dev/zero, which would take all memory, is ever shown.
    QStringList names() const
    {
        return {QStringLiteral("<img src=%1>").arg(m_largeImage),
                QStringLiteral("<h1><u>SOS CALL 911</u></h1>"), QStringLiteral("<b>bold</b> & \"quoted\""),
                QStringLiteral("<img src=/dev/zero>")};
    }

    QString route() const { return m_console.navigator->currentPage()->request().route(); }

    // Waits until the page shown has come in: faded in and holding the keyboard. Until then the
    // focus moving into it puts away a tooltip that was about to come up.
    bool pageSettled() const
    {
        Page *page = m_console.navigator->currentPage();
        QWidget *focus = Hands::focused();
        return page && !page->graphicsEffect() && focus && (focus == page || page->isAncestorOf(focus));
    }

    void tap(const char *name)
    {
        auto *control = m_console.find<QWidget>(QLatin1String(name));
        QVERIFY2(control, name);
        Hands::click(control);
    }

    // Labels the window would draw as HTML: what they show is not the text they were given.
    QStringList labelsTakenForMarkup() const
    {
        QStringList found;
        for (const QLabel *label : m_console.window.findChildren<QLabel *>()) {
            // A tooltip's label holds the HTML that draws its text; what it shows is read above.
            if (label->objectName() != u"qtooltip_label" && readable(label) != label->text())
                found.append(pathOf(label) + QStringLiteral(": ") + label->text());
        }
        return found;
    }

    // What the window's labels and rows say, as a user reads or hears them.
    QString textsShown() const
    {
        QStringList texts;
        for (QWidget *w : m_console.window.findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            if (auto *label = qobject_cast<QLabel *>(w))
                texts.append(readable(label));
            else if (auto *row = qobject_cast<Pressable *>(w))
                texts.append(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name));
        }
        return texts.join(u'\n');
    }

    // Renames devices of the account in the service, in its own order, one for each name.
    QList<int> renameDevices(int userId)
    {
        QList<int> uids;
        const QList<Sim::Device *> devices = data().devicesOf(userId);
        for (int i = 0; i < names().size(); ++i) {
            devices.at(i)->name = names().at(i);
            uids.append(devices.at(i)->uid);
        }
        return uids;
    }

    // Group 501's first members take the names; with a guest, the last is a device of another
    // account that joined by an invitation code.
    void renamePatrol(bool guest)
    {
        Sim::Group *patrol = data().group(501);
        const int own = int(names().size()) - (guest ? 1 : 0);
        for (int i = 0; i < own; ++i)
            data().device(patrol->members.at(i).uid)->name = names().at(i);
        if (guest) {
            Sim::Device *shared = data().devicesOf(1002).first();
            shared->name = names().last();
            patrol->members.append({shared->uid, 0});
        }
    }

    QListView *list(const char *name) const { return m_console.find<QListView>(QLatin1String(name)); }

    // Opens the page that lists the names in that list, and waits until all of them are listed.
    QListView *openList(List kind)
    {
        const QStringList all = names();
        QListView *view = nullptr;
        switch (kind) {
        case List::Devices:
        case List::DevicePicker:
            renameDevices(1001);
            m_console.navigator->open(QStringLiteral("/devicelist"),
                                      kind == List::DevicePicker ? pickerParams : RouteRequest::Params());
            view = list("deviceList");
            break;
        case List::Groups:
        case List::GroupPicker: {
            const QList<Sim::Group *> groups = data().groupsOf(1001);
            for (int i = 0; i < all.size(); ++i)
                groups.at(i)->title = all.at(i);
            m_console.navigator->open(QStringLiteral("/grouplist"),
                                      kind == List::GroupPicker ? pickerParams : RouteRequest::Params());
            view = list("groupList");
            break;
        }
        case List::Members:
            renamePatrol(true);
            m_console.navigator->open(QStringLiteral("/member"), {{"gid", "501"}, {"gname", "Patrol"}});
            view = list("memberList");
            break;
        case List::FixAges:
            pickOnGpsPage(renameDevices(1001));
            view = list("fixAges");
            break;
        case List::Talks:
            openTalks();
            view = list("talkList");
            break;
        }
        if (!view)
            return nullptr;
        for (const QString &name : all) {
            if (!QTest::qWaitFor([&] { return rowNamed(view, name).isValid(); }, 10000)) {
                qWarning("not listed: %s", qPrintable(name));
                return nullptr;
            }
        }
        return QTest::qWaitFor([this] { return pageSettled(); }, 5000) ? view : nullptr;
    }

    // The GPS location page with these devices, ticked in its device picker.
    void pickOnGpsPage(const QList<int> &uids)
    {
        m_console.navigator->open(QStringLiteral("/gps"));
        QTRY_VERIFY(m_console.find<WebViewMap>(QString()) &&
                    m_console.find<WebViewMap>(QString())->hasController());
        tap("sel_device");
        QTRY_COMPARE(route(), QStringLiteral("/devicelist"));
        auto *picker = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
        QVERIFY(picker);
        for (int uid : uids) {
            const QString name = data().device(uid)->name;
            QTRY_VERIFY(rowNamed(picker->listView(), name).isValid());
            Hands::clickRow(picker->listView(), rowNamed(picker->listView(), name));
        }
        tap("ok");
        QTRY_COMPARE(route(), QStringLiteral("/gps"));
    }

    // The playback page of a recording in which four members of group 501 take turns.
    void openTalks()
    {
        renamePatrol(false);
        QList<quint32> speakers;
        for (int i = 0; i < names().size(); ++i)
            speakers.append(quint32(data().group(501)->members.at(i).uid));
        m_talks =
            RecordingFile(int(speakers.size()) * 10)
                .speakers([speakers](int block) {
                    return RecordingFile::Speech{speakers.at(block / 10), 1754187300u + quint32(block / 5)};
                })
                .bytes();
        REC_ITEM item;
        item.gid = 501;
        item.name = QStringLiteral("Patrol");
        item.date = QStringLiteral("2025-08-03");
        item.dlurl = server().origin() + QStringLiteral("/rec/talks.krec");
        item.fsize = m_talks.size();
        m_console.navigator->open(QStringLiteral("/playback"), {}, QVariant::fromValue(item));
    }

    // Points at a place and reads the tooltip that comes up there once it differs from the last
    // one; empty when none does. Fails when showing it took memory a file would.
    QString hoverForToolTip(QWidget *control, QPoint pos, const QString &last)
    {
        const qint64 before = residentKiB();
        Hands::hover(control, pos);
        if (QTest::currentTestFailed())
            return {};
        const bool shown = QTest::qWaitFor(
            [&] { return QToolTip::isVisible() && toolTipLabel() && QToolTip::text() != last; }, 5000);
        const qint64 grown = residentKiB() - before;
        if (grown >= saneGrowthKiB) {
            QTest::qFail(qPrintable(QStringLiteral("showing the tooltip took %1 MiB").arg(grown / 1024)),
                         __FILE__, __LINE__);
            return {};
        }
        return shown ? QToolTip::text() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_largeImage = m_dir.filePath(QStringLiteral("large.png"));
        QFile large(m_largeImage);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(largeImageBytes)); // sparse: it costs memory only when read
        large.close();

        WebViewMap::setFactoryForTesting(&m_maps);
        AudioPlayers::setFactoryForTesting(&m_players);
        QVERIFY(m_console.start());
        server().addPathHandler(QStringLiteral("/rec/"),
                                [this](const Sim::Request &, Sim::Exchange exchange) {
                                    exchange.reply(200, m_talks, "application/octet-stream");
                                });
        // Tooltips come up only over the active window.
        m_console.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_console.window));
    }

    void cleanupTestCase()
    {
        AudioPlayers::setFactoryForTesting(nullptr);
        WebViewMap::setFactoryForTesting(nullptr);
    }

    void init()
    {
        server().loadSeed();
        QVERIFY(m_console.signIn());
        m_console.navigator->reset(QStringLiteral("/home"));
    }

    void cleanup()
    {
        QToolTip::hideText();
        m_console.closeDialogs();
        Toast::hide();
        m_console.navigator->reset(QStringLiteral("/home"));
    }

    void rowToolTipsShowNamesAsText_data()
    {
        QTest::addColumn<List>("kind");
        QTest::newRow("device list") << List::Devices;
        QTest::newRow("device picker") << List::DevicePicker;
        QTest::newRow("group list") << List::Groups;
        QTest::newRow("group picker") << List::GroupPicker;
        QTest::newRow("group members, one of another account") << List::Members;
        QTest::newRow("GPS fix ages") << List::FixAges;
        QTest::newRow("talks of a recording") << List::Talks;
    }

    // Hovering a row shows what the row holds for it, character for character.
    void rowToolTipsShowNamesAsText()
    {
        QFETCH(List, kind);
        QListView *view = openList(kind);
        QVERIFY(view);
        QString last;
        for (const QString &name : names()) {
            const QModelIndex row = rowNamed(view, name);
            const QString tip = row.data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.contains(name), qPrintable(tip));
            Hands::scrollToRow(view, row);
            last = hoverForToolTip(view->viewport(), view->visualRect(row).center(), last);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(!last.isEmpty(), qPrintable(QStringLiteral("no tooltip over ") + name));
            QCOMPARE(readable(toolTipLabel()), tip);
        }
        QVERIFY2(labelsTakenForMarkup().isEmpty(), qPrintable(labelsTakenForMarkup().join(u'\n')));
    }

    void sideMenuShowsTheAccountAsText_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("name") << "accountName";
        QTest::newRow("e-mail address") << "accountMail";
    }

    // The account's name and address are cut to fit the menu; the tooltip holds them whole.
    void sideMenuShowsTheAccountAsText()
    {
        QFETCH(QString, label);
        QString last;
        int looks = 0;
        for (const QString &name : names()) {
            Sim::Account *account = data().account(1001);
            const bool mail = label == u"accountMail";
            if (mail)
                account->email = name;
            else
                account->name = name;
            QVERIFY(m_console.signIn(account->email));
            m_console.navigator->reset(QStringLiteral("/home"));
            // The frame draws its menu anew once the counts are in; the pointer rests on the last.
            auto *home = qobject_cast<BasePageWidget *>(m_console.navigator->currentPage());
            QVERIFY(home);
            QTRY_VERIFY(home->state()->loadState == DL::SUCCESS && pageSettled());
            auto *shown = m_console.find<QLabel>(label);
            QVERIFY(shown);
            QCOMPARE(shown->textFormat(), Qt::PlainText);
            // The menu is built anew in the same place: the pointer moves a little, as a hand does.
            last = hoverForToolTip(shown, shown->rect().center() + QPoint(looks++ % 2, 0), last);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(!last.isEmpty(), qPrintable(QStringLiteral("no tooltip over ") + name));
            QCOMPARE(readable(toolTipLabel()), name);
            QVERIFY2(labelsTakenForMarkup().isEmpty(), qPrintable(labelsTakenForMarkup().join(u'\n')));
        }
    }

    void pagesShowNamesAsText_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("device detail, its name row") << "/devdetail";
        QTest::newRow("group members, the title") << "/member";
    }

    // A name on a page reads as it was given.
    void pagesShowNamesAsText()
    {
        QFETCH(QString, page);
        const int uid = renameDevices(1001).first();
        for (const QString &name : names()) {
            data().device(uid)->name = name;
            const qint64 before = residentKiB();
            m_console.navigator->reset(QStringLiteral("/home"));
            if (page == u"/devdetail")
                m_console.navigator->open(page, {{"iccid", data().device(uid)->imei}});
            else
                m_console.navigator->open(page, {{"gid", "501"}, {"gname", name}});
            QTRY_VERIFY2(textsShown().contains(name), qPrintable(textsShown()));
            QVERIFY(residentKiB() - before < saneGrowthKiB);
            QVERIFY2(labelsTakenForMarkup().isEmpty(), qPrintable(labelsTakenForMarkup().join(u'\n')));
        }
    }

    // The rows of a group shared by another account are read out by their members' names.
    void sharedMembersAreSpokenAsText()
    {
        Sim::Group *shared = data().group(601);
        QVERIFY(shared);
        const QList<int> uids = renameDevices(1002);
        for (int uid : uids) {
            if (std::none_of(shared->members.cbegin(), shared->members.cend(),
                             [uid](const Sim::Member &m) { return m.uid == uid; }))
                shared->members.append({uid, 0});
        }
        data().codes.append({QStringLiteral("MARKUP000001"), 601, server().now().addSecs(600)});
        m_console.navigator->open(QStringLiteral("/membershare"),
                                  {{"gid", "601"}, {"gname", "Partner"}, {"token", "MARKUP000001"}});
        for (int i = 0; i < uids.size(); ++i) {
            const QString rowName = QStringLiteral("member%1").arg(uids.at(i));
            QTRY_VERIFY(m_console.find<QWidget>(rowName));
            QAccessibleInterface *row =
                QAccessible::queryAccessibleInterface(m_console.find<QWidget>(rowName));
            QVERIFY(row);
            const qint64 before = residentKiB();
            const QString spoken = row->text(QAccessible::Name);
            QVERIFY(residentKiB() - before < saneGrowthKiB);
            QVERIFY2(spoken.startsWith(names().at(i) + QStringLiteral(", ")), qPrintable(spoken));
        }
        QVERIFY2(labelsTakenForMarkup().isEmpty(), qPrintable(labelsTakenForMarkup().join(u'\n')));
    }

    // A saved service address that is no address is named under the field as it was saved.
    void refusedServiceAddressShowsAsText()
    {
        const ServiceOrigin before = Startup::service();
        const auto restore = qScopeGuard([&] {
            Startup::useService(before);
            Manager::API_BASE = server().origin() + QStringLiteral("/api/mini");
        });
        for (const QString &saved : names()) {
            const qint64 start = residentKiB();
            Startup::useService(ServiceOrigin::resolve({QStringLiteral("Kestrel")}, std::nullopt, saved));
            m_console.navigator->reset(QStringLiteral("/login"));
            QTRY_VERIFY(m_console.find<QLabel>(QStringLiteral("serviceReason")) &&
                        m_console.find<QLabel>(QStringLiteral("serviceReason"))->isVisible());
            auto *reason = m_console.find<QLabel>(QStringLiteral("serviceReason"));
            QVERIFY2(reason->text().contains(saved), qPrintable(reason->text()));
            QVERIFY(residentKiB() - start < saneGrowthKiB);
            QCOMPARE(readable(reason), reason->text());
        }
    }
};

QTEST_MAIN(TestMarkupNames)
#include "tst_markupnames.moc"
