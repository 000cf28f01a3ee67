#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

// ASCII goes through the keyboard; everything else arrives as an input method commits it.
inline void typeText(QWidget *editor, const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            QTest::keyClick(editor, char(c));
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString::fromUcs4(&c, 1));
            QApplication::sendEvent(editor, &event);
        }
    }
}

// Replaces a line edit's text as a user does: focus, select all, delete, type.
inline void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
