#pragma once

#include "hands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

// The keyboard as a user works it beyond single keys.
namespace Keyboard {

// Presses Tab until the keyboard is on the control, as a user does to reach it.
inline void tabTo(QWidget *control)
{
    for (int presses = 0; presses < 100 && Hands::focused() != control && !QTest::currentTestFailed();
         ++presses)
        Hands::key(Qt::Key_Tab);
    QCOMPARE(Hands::focused(), control);
}

// Ctrl+V into whatever holds the keyboard; putting the text on the clipboard first stands for the
// copy made elsewhere.
inline void paste(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    Hands::key(QKeySequence::Paste);
}

} // namespace Keyboard
