#pragma once

#include "appwindow.h"
#include "common.h"
#include "lists/grouplistmodel.h"
#include "lists/groupmemberdelegate.h"
#include "lists/groupmembermodel.h"
#include "main.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "onscreen.h"
#include "routes.h"
#include "signin.h"
#include "simserver.h"
#include "toast.h"
#include "ui/modaloverlay.h"

#include <QListView>
#include <QTest>
#include <QWidget>

#include <type_traits>

// The console as a user meets it: the local service in-process, and a window holding the
// application root (window frame, navigator, route table), toasts and dialogs attached to it.
class ConsoleFixture
{
public:
    Sim::Server server;
    QWidget window;
    Navigator *navigator = nullptr;

    bool start()
    {
        if (!server.listen())
            return false;
        Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        window.resize(1440, 850);
        navigator = App::buildRoot(&window);
        AppWindow::setHost(&window);
        window.show();
        return true;
    }

    // Signs in through the service as the login page does, filling the signed-in state.
    bool signIn(const QString &email = QString::fromLatin1(Sim::demoEmail),
                const QString &password = QString::fromLatin1(Sim::demoPassword))
    {
        QObject receiver;
        std::optional<Envelope> reply;
        SignIn::login(email, password, &receiver, [&](const Envelope &e) { reply = e; });
        return QTest::qWaitFor([&] { return reply.has_value(); }, 5000) && reply->isSuccess();
    }

    // The control of that name on the current page; a visible one before one that a redraw left
    // hidden until its deletion.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        Page *page = navigator->currentPage();
        if (!page)
            return nullptr;
        const QList<T *> found = page->findChildren<T *>(name);
        if constexpr (std::is_base_of_v<QWidget, T>) {
            for (T *candidate : found) {
                if (candidate->isVisible())
                    return candidate;
            }
        }
        return found.value(0);
    }

    static void tap(QWidget *widget) { OnScreen::tap(widget); }

    // The group list on screen and a group's row in it, invalid while absent or filtered out.
    QListView *groupList() const { return find<QListView>(QStringLiteral("groupList")); }
    QModelIndex groupRow(qint64 gid) const
    {
        return OnScreen::rowWith(groupList(), GroupListModel::IdRole, gid);
    }
    void tapGroup(qint64 gid) const { OnScreen::tapRow(groupList(), groupRow(gid)); }

    // The member list of the group member page and a member's row in it, as for the group list.
    QListView *memberList() const { return find<QListView>(QStringLiteral("memberList")); }
    QModelIndex memberRow(qint64 uid) const
    {
        return OnScreen::rowWith(memberList(), GroupMemberModel::UidRole, uid);
    }
    void tapMember(qint64 uid) const { OnScreen::tapRow(memberList(), memberRow(uid)); }
    // Where a member's privilege box ("high_poc", "no_listen", "mute", "gps", "record") is painted,
    // in the list's viewport; empty while the row or its boxes are not shown.
    QRect privilBox(qint64 uid, const char *name) const
    {
        const QModelIndex row = memberRow(uid);
        if (!row.data(GroupMemberModel::PrivilEditRole).toBool())
            return {};
        const auto &boxes = GroupMemberDelegate::privilBoxes;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (qstrcmp(boxes.at(i).name, name) == 0)
                return GroupMemberDelegate::privilGeometry(memberList()->visualRect(row),
                                                           memberList()->font())
                    .boxes.at(i);
        }
        return {};
    }
    void tapPrivil(qint64 uid, const char *name) const
    {
        Hands::scrollToRow(memberList(), memberRow(uid));
        const QRect box = privilBox(uid, name);
        QVERIFY2(!box.isEmpty(), name);
        Hands::click(memberList()->viewport(), box.center());
    }
    // The tick the member's row holds for that box.
    bool privilTicked(qint64 uid, const char *name) const
    {
        for (const auto &box : GroupMemberDelegate::privilBoxes) {
            if (qstrcmp(box.name, name) == 0)
                return (memberRow(uid).data(GroupMemberModel::PrivilRole).toLongLong() & box.bit) != 0;
        }
        return false;
    }

    QStringList visibleToasts() const { return OnScreen::visibleToasts(window); }
    // The toast covers the whole window while it is up; a user waits for it to go before clicking on.
    void waitForToastsToGo(int timeoutMs = 10000) const
    {
        QTRY_VERIFY_WITH_TIMEOUT(visibleToasts().isEmpty(), timeoutMs);
    }
    ModalOverlay *dialog(const char *name) const { return OnScreen::dialog(window, name); }
    void closeDialogs() const { OnScreen::closeDialogs(window); }
};
