#pragma once

#include "consolefixture.h"
#include "hands.h"
#include "lists/devicelistmodel.h"
#include "page/devicelist.h"
#include "ui/mybutton.h"
#include "ui/mytextfield.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

// Steps on the console that several suites take, and what they read back from it.
namespace ConsoleSteps {

// Leaves the page on screen through the frame's back control, and waits until it has gone.
inline void leaveByBack(const ConsoleFixture &console)
{
    const QStringList stack = console.navigator->stackNames();
    ConsoleFixture::tap(console.find(QStringLiteral("back")));
    QTRY_COMPARE(console.navigator->stackNames(), stack.mid(0, stack.size() - 1));
}

// The dialogs on screen, by name.
inline QStringList openDialogs(const ConsoleFixture &console)
{
    QStringList names;
    for (auto *overlay : console.window.findChildren<ModalOverlay *>()) {
        if (overlay->isVisible())
            names.append(overlay->objectName());
    }
    return names;
}

// Offscreen there is no window manager to hand the keyboard back to the console's window when a
// window of its own (a file dialog) closes; this does what it would.
inline void activateConsole(ConsoleFixture &console)
{
    console.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&console.window));
}

// Ticks the devices' rows in the device picker on screen, each once its row is listed, and
// presses the picker's OK.
inline void pickDevices(const ConsoleFixture &console, const QList<qint64> &uids)
{
    auto *picker = qobject_cast<DeviceListPage *>(console.navigator->currentPage());
    QVERIFY2(picker, "no device picker on screen");
    QListView *list = picker->listView();
    const auto rowOf = [list](qint64 uid) { return OnScreen::rowWith(list, DeviceListModel::UidRole, uid); };
    for (qint64 uid : uids) {
        QTRY_VERIFY(rowOf(uid).isValid());
        Hands::clickRow(list, rowOf(uid));
        QTRY_VERIFY(rowOf(uid).data(DeviceListModel::SelectedRole).toBool());
    }
    ConsoleFixture::tap(picker->findChild<MyButton *>(QStringLiteral("ok")));
}

// The device picker on screen is the one a page opens to add devices: several may be ticked and
// none is handed back as "Select All"; it asked the service for every device but those listed.
inline void expectAddDevicePicker(const ConsoleFixture &console, const QByteArray &leftOut)
{
    auto *picker = qobject_cast<DeviceListPage *>(console.navigator->currentPage());
    QVERIFY2(picker, "no device picker on screen");
    QVERIFY(picker->selMode && !picker->selAll2Back);
    QTRY_VERIFY(picker->state()->loadState == DL::SUCCESS);
    const Json asked =
        Json::parse(console.server.lastRequest(QStringLiteral("getUserDeviceList")).body.toStdString());
    QCOMPARE(QByteArray::fromStdString(asked.dump()), leftOut);
}

// The line editor of the text field of that name on the page on screen.
inline QLineEdit *lineEditOf(const ConsoleFixture &console, const char *name)
{
    auto *field = console.find<MyTextField>(QString::fromLatin1(name));
    return field ? field->findChild<QLineEdit *>() : nullptr;
}

// Clicks into the text field of that name, selects what it holds and types over it.
inline void retypeField(const ConsoleFixture &console, const char *name, const QString &text)
{
    Hands::retypeInto(console.find<MyTextField>(QString::fromLatin1(name)), text);
}

} // namespace ConsoleSteps
