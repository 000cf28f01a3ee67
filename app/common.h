#pragma once

#include "core/common.h"
#include "ui/richtextlabel.h"

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class MyButton;
class ProgressIndicator;
class QLabel;
class QWidget;

// The GUI part of Common: shared drawing operations and the dialogs. Every dialog is window-modal
// over AppWindow::host() and delivers its result once, to a callback that runs only while its
// receiver lives; without a host window the result is nothing.
namespace Common {

// A grey MyButton 50 × 26 with 8 of spacing left and right and text of size 11.
MyButton *getStyleButton1(const QString &title, std::function<void()> action, QWidget *parent = nullptr);
// The text in black at 54 %, plain, with the padding around it.
QLabel *getDescptionTextStyle(const QString &text, int fontSize = 11, const QMargins &padding = {},
                              QWidget *parent = nullptr);
// The image itself when grey is false; else its Rec. 709 luminance in red, green and blue, alpha kept.
QPixmap getGreyWidget(const QPixmap &image, bool grey);
QImage getGreyWidget(const QImage &image, bool grey);
ProgressIndicator *getProgressIndicator(const QColor &color, int size = 8, QWidget *parent = nullptr);
RichTextLabel *getRichText(const QList<RichTextElement> &runs, const QColor &defaultColor, int defaultSize,
                           QWidget *parent = nullptr);
// "images/arrow_right.png", 24 high, tinted black at 38 %, made once for every row that leads on.
QPixmap rightArrow();
QLabel *getRightArrow(QWidget *parent = nullptr);

struct ConfirmOptions
{
    bool barrierDismissible = true;
    // Shown under the message; the dialog takes ownership.
    QWidget *child = nullptr;
    // A smaller grey line under the message.
    std::optional<QString> ext;
    // Text of the confirm button; "confirm" when not given.
    std::optional<QString> okText;
    bool showCancelButton = true;
    // The action cannot be undone (deleting, dismissing): Return and the first focus go to Cancel
    // instead of the confirm button.
    bool destructive = false;
};

// Icon kind: negative for none, 1 checked, 2 question, 3 error, 0 and 4 up warning.
// Result: 1 for confirm, 0 for cancel, nothing when dismissed by a click outside.
void showConfirmDialog(QObject *receiver, const QString &message, int kind, const ConfirmOptions &options,
                       std::function<void(std::optional<int>)> done);

// An action sheet rising from the bottom of the window, one row per item. Tapping a row closes the
// sheet and then runs the callback at the same position; done runs once the sheet is gone, after
// that callback.
void showConfirmDialogX(QObject *receiver, const QString &title, const QStringList &items,
                        const QList<std::function<void()>> &callbacks, std::function<void()> done = {});

struct DialogButton
{
    QString title;
    // The shared button's blue when not given.
    std::optional<QColor> color;
    std::optional<int> width;
    std::optional<QMargins> padding;
    // What the dialog delivers when this button is pressed.
    QVariant value;
    // What Return presses; the last button when none is marked.
    bool isDefault = false;
};

// Warning icon, message, subtext and the buttons in a wrapping row. Result: the pressed button's
// value, or nothing when dismissed by a click outside (always allowed).
void showConfirmDialogMultiButtons(QObject *receiver, const QString &message,
                                   const QList<DialogButton> &buttons, const QString &subtext,
                                   std::function<void(std::optional<QVariant>)> done);

struct InputOptions
{
    std::optional<int> limitedChineseWordsLength;
    std::optional<int> maxLength;
    bool showCountTip = false;
    // Initial text of the field.
    std::optional<QString> value;
    // What assistive technology calls the field when the hint is empty.
    std::optional<QString> spokenName;
};

// One text field with the hint. Result: the text trimmed of white space at both ends (possibly
// empty) on OK or Return, nothing on cancel or a click outside.
void showInputDialog(QObject *receiver, const QString &hint, const InputOptions &options,
                     std::function<void(std::optional<QString>)> done);

// A route name from path segments: each gets a leading "/" when it lacks one.
QString genRouter(const QStringList &segments);
// Closes every page and shows the home page.
void gotoHome();

// The language dialog: ticking a language switches to it and saves it at once, whatever button
// closes the dialog. The result is the dialog's: 1 confirm, 0 cancel, nothing when dismissed.
// A row of choices for a dialog, one ticked at a time; ticked(i) runs on each tick. Each box is
// named after its choice.
QWidget *tickRow(const QStringList &titles, const QStringList &names, int selected,
                 std::function<void(int)> ticked);
void toSwitchLang(QObject *receiver, std::function<void(std::optional<int>)> done);

// Puts the text on the clipboard as plain text and says so in a one-second toast.
void setClipboardData(const QString &text);

} // namespace Common
