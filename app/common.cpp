/*
 * Shared helpers for the pages: dialogs, small styled widgets, grey images, routes and the
 * language choice. A dialog function wraps the caller's callback so that it is tied to the
 * receiver, builds a card, opens it in an overlay on AppWindow::host() and returns; the answer
 * comes later through the callback. Buttons answer through closer, a dismissed overlay through
 * onDismissed, and without a host window an empty answer is queued. Buttons are built without
 * actions and wired once the overlay exists, because closing needs it. The language dialog is
 * showConfirmDialog with a tickRow as its child.
 */
#include "common.h"

#include "appwindow.h"
#include "messages.h"
#include "navigator.h"
#include "toast.h"
#include "ui/flowlayout.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/mylisttitle.h"
#include "ui/mytextfield.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/progressindicator.h"
#include "ui/roundedpanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 360;
constexpr qreal dialogRadius = 12;
// Taken off both sides of the 360 wide dialog, this leaves 312 for the content.
constexpr int dialogSideMargin = 24;
constexpr int iconSize = 48;
const QColor sheetBackground{0xFFDDDDDD};
const QColor sheetPressed{0xFF999999};

// A callback that runs only while its receiver lives, like a connection with the receiver as context.
template <typename Result>
std::function<void(Result)> boundTo(QObject *receiver, std::function<void(Result)> done)
{
    // The guard is null both when no receiver was given and when the receiver has died. This flag
    // tells them apart: without a receiver the callback still runs, after a receiver's death it
    // does not.
    const bool unbound = receiver == nullptr;
    QPointer<QObject> guard(receiver);
    return [unbound, guard, done = std::move(done)](Result result) {
        // An empty callback is accepted and ignored here, so the wrapper itself can be called
        // without a test.
        if ((unbound || guard) && done)
            done(std::move(result));
    };
}

// Without a window there is nobody to ask; the caller still hears "nothing", but never synchronously.
template <typename Result>
void deliverLater(QObject *receiver, std::function<void(Result)> done, Result result)
{
    // The zero timer runs from the event loop, after the caller has returned, and is dropped if
    // the receiver dies before that. done is called untested, so pass a wrapper from boundTo, not
    // a callback that may be empty.
    QTimer::singleShot(0, receiver ? receiver : qApp,
                       [done = std::move(done), result]() mutable { done(std::move(result)); });
}

// Texts from callers are shown as given, never as markup.
QLabel *centredText(const QString &text, int size, const QColor &color)
{
    QLabel *label = plainLabel(text, size, color);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Kind 0 and unknown numbers get the warning image. Negative kinds mean no icon, which
// showConfirmDialog sorts out before it calls this.
QString iconAsset(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral(":/images/checked.png");
    case 2:
        return QStringLiteral(":/images/question.png");
    case 3:
        return QStringLiteral(":/images/error.png");
    default:
        return QStringLiteral(":/images/warning.png");
    }
}

QLabel *dialogIcon(const QString &asset)
{
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    // Keeps the path on the label, since the pixmap does not tell which image it was made from.
    icon->setProperty("asset", asset);
    icon->setFixedSize(iconSize, iconSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Pixmaps::toWidth(asset, iconSize, qApp->devicePixelRatio()));
    return icon;
}

// Hands back the card and, through column, its layout. The layout has side margins but none above
// or below, so callers add the vertical spacing themselves.
RoundedPanel *dialogCard(QVBoxLayout *&column)
{
    auto *card = new RoundedPanel(Qt::white, CornerRadii::all(dialogRadius));
    column = new QVBoxLayout(card);
    column->setContentsMargins(dialogSideMargin, 0, dialogSideMargin, 0);
    column->setSpacing(0);
    return card;
}

MyButton *dialogButton(const QString &title, const QColor &background, int width, const QString &name)
{
    MyButtonOptions look;
    look.background = background;
    look.width = width;
    // The action stays empty here; the caller sets it after openCentred, when there is an overlay
    // to close.
    auto *button = new MyButton(title, {}, look);
    button->setObjectName(name);
    return button;
}

// Null entries are skipped and the gap goes only between buttons that are there, so a missing
// cancel button leaves confirm centred by itself. With widths 78 and 86 and a gap of 24 the pair
// takes 188.
QHBoxLayout *centredRow(std::initializer_list<QWidget *> buttons, int gap)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    bool first = true;
    for (QWidget *button : buttons) {
        if (!button)
            continue;
        // first turns false only after a button was really added, so a skipped null at the front
        // does not leave a gap behind.
        if (!first)
            row->addSpacing(gap);
        row->addWidget(button);
        first = false;
    }
    row->addStretch(1);
    return row;
}

MyListTitleOptions sheetRow(const QMargins &padding, const CornerRadii &radii)
{
    MyListTitleOptions row;
    row.padding = padding;
    row.wideTitle = true;
    row.background = sheetBackground;
    row.pressedBackground = sheetPressed;
    row.radii = radii;
    return row;
}

QWidget *greyLine(int height)
{
    auto *line = new QWidget;
    line->setFixedHeight(height);
    // A plain QWidget does not paint its palette's window colour unless this is on; without it the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::grey);
    line->setPalette(palette);
    return line;
}

// The overlay is already open when it is returned, and the caller then wires the buttons to it.
// Card and default button must be complete before the call.
ModalOverlay *openCentred(QWidget *host, QWidget *card, bool barrierDismissible, const QString &name,
                          QWidget *defaultButton)
{
    auto *overlay = new ModalOverlay(host, card, ModalOverlay::Placement::Centre, barrierDismissible);
    overlay->setObjectName(name);
    overlay->setContentWidth(dialogWidth);
    overlay->setDefaultButton(defaultButton);
    overlay->open();
    return overlay;
}

// Closing hides the overlay at once, then hands the result over; a second close does nothing.
template <typename Result>
std::function<void(Result)> closer(ModalOverlay *overlay, std::function<void(Result)> deliver)
{
    // Copies of the returned function sit in several buttons and may be called after the overlay
    // is gone; the guard then turns the call into nothing.
    QPointer<ModalOverlay> guard(overlay);
    return [guard, deliver](Result result) {
        if (guard && guard->finish())
            deliver(std::move(result));
    };
}

// Works for results that can be built from std::nullopt, so Result has to be an optional type. An
// empty optional is how callers tell a dismissed dialog from a pressed button.
template <typename Result> void onDismissed(ModalOverlay *overlay, std::function<void(Result)> deliver)
{
    QObject::connect(overlay, &ModalOverlay::dismissed, overlay, [deliver] { deliver(std::nullopt); });
}

// The one spot that knows which text field the input dialog uses. It is a plain line edit until the
// console's own field lands; the options it cannot honour yet are the weighted limit and its counter.
struct InputField
{
    QWidget *widget;
    std::function<QString()> text;
};

InputField makeInputField(const QString &hint, const Common::InputOptions &options,
                          std::function<void()> onSubmitted)
{
    // The controller lives with the field's widget, so the text can be read until the dialog goes.
    auto *holder = new QWidget;
    auto *controller = new TextController(options.value.value_or(QString()), holder);
    MyTextFieldOptions look;
    look.controller = controller;
    look.width = qInf();
    look.maxLength = options.maxLength;
    look.maxLines = 1;
    look.hint = hint;
    look.hasClear = true;
    look.underlined = true;
    look.fillColor = Qt::white;
    // Submitting closes the input dialog with its text, so emptying the field must not count as a
    // submission.
    look.submitOnClear = false;
    look.limitedChineseWordsLength = options.limitedChineseWordsLength;
    look.showCountTip = options.showCountTip;
    // The text passed along is ignored: the dialog reads it through the getter returned below, so
    // that Enter and the ok button deliver the same value.
    look.onSubmitted = [onSubmitted = std::move(onSubmitted)](const QString &) { onSubmitted(); };
    auto *field = new MyTextField(look, holder);
    field->setObjectName(QStringLiteral("inputField"));
    if (options.spokenName)
        field->setSpokenName(*options.spokenName);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    holder->setFixedHeight(42);
    return {holder, [controller] { return controller->text(); }};
}

} // namespace

namespace Common {

MyButton *getStyleButton1(const QString &title, std::function<void()> action, QWidget *parent)
{
    MyButtonOptions look;
    look.padding = QMargins(8, 0, 8, 0);
    look.fontSize = 11;
    look.background = Palette::grey;
    look.width = 50;
    look.height = 26;
    return new MyButton(title, std::move(action), look, parent);
}

QLabel *getDescptionTextStyle(const QString &text, int fontSize, const QMargins &padding, QWidget *parent)
{
    QLabel *label = plainLabel(text, fontSize, Palette::secondaryText, parent);
    label->setContentsMargins(padding);
    return label;
}

// Each pixel becomes its weighted brightness with alpha kept. The weights add up to 1, so white
// stays 255, while pure red gives 0.2126 * 255 = 54.2, rounded to 54, and pure green gives 182.
QImage getGreyWidget(const QImage &image, bool grey)
{
    if (!grey)
        return image;
    // This format holds one QRgb per pixel with colours not multiplied by alpha, which the cast
    // below and the weights rely on. If the image already has it, both share their data until
    // scanLine detaches the copy, so the caller's image keeps its colours.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const int luminance =
                qBound(0, qRound(0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)), 255);
            line[x] = qRgba(luminance, luminance, luminance, qAlpha(pixel));
        }
    }
    return result;
}

QPixmap getGreyWidget(const QPixmap &image, bool grey)
{
    if (!grey || image.isNull())
        return image;
    QPixmap result = QPixmap::fromImage(getGreyWidget(image.toImage(), true));
    // Without the ratio a 48 pixel wide image made for ratio 2 would be drawn 48 wide instead of
    // 24.
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

ProgressIndicator *getProgressIndicator(const QColor &color, int size, QWidget *parent)
{
    return new ProgressIndicator(color, size, parent);
}

RichTextLabel *getRichText(const QList<RichTextElement> &runs, const QColor &defaultColor, int defaultSize,
                           QWidget *parent)
{
    return new RichTextLabel(runs, defaultColor, defaultSize, parent);
}

// Made once, on the first call, with the pixel ratio of that moment, and shared afterwards. The
// application object must exist by then, because the ratio is read from it.
QPixmap rightArrow()
{
    static const QPixmap arrow = [] {
        const qreal ratio = qApp->devicePixelRatio();
        QPixmap image = Pixmaps::toHeight(QStringLiteral(":/images/arrow_right.png"), 24, ratio);
        if (image.isNull()) {
            // Until the image asset is there, a drawn chevron of the same size keeps rows aligned.
            image = QPixmap(QSize(24, 24) * ratio);
            // Set before painting, so the points below count in a 24 by 24 square whatever the
            // ratio: at ratio 2 the tip at (15, 12) lands on pixel (30, 24).
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        }
        // Alpha 97 of 255 is black at about 38 percent.
        return Pixmaps::tinted(image, QColor(0, 0, 0, 97));
    }();
    return arrow;
}

QLabel *getRightArrow(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(rightArrow());
    return label;
}

// Answers 1 for confirm, 0 for cancel and nothing when the dialog was dismissed or there is no
// window. Takes over options.child in each case, so the caller must not delete it or use it in a
// second dialog.
void showConfirmDialog(QObject *receiver, const QString &message, int kind, const ConfirmOptions &options,
                       std::function<void(std::optional<int>)> done)
{
    auto deliver = boundTo(receiver, std::move(done));
    QWidget *host = AppWindow::host();
    if (!host) {
        // No card will adopt the child on this path, so it is deleted here; a null child is fine.
        delete options.child;
        deliverLater<std::optional<int>>(receiver, deliver, std::nullopt);
        return;
    }

    QVBoxLayout *column = nullptr;
    RoundedPanel *card = dialogCard(column);
    column->addSpacing(24);
    if (kind >= 0)
        column->addWidget(dialogIcon(iconAsset(kind)), 0, Qt::AlignHCenter);
    QLabel *text = centredText(message, 14, Palette::darkText);
    text->setObjectName(QStringLiteral("message"));
    column->addWidget(text);
    if (options.child)
        column->addWidget(options.child, 0, Qt::AlignHCenter);
    if (options.ext) {
        QLabel *ext = centredText(*options.ext, 12, Palette::grey);
        ext->setObjectName(QStringLiteral("ext"));
        column->addWidget(ext);
        column->addSpacing(24);
    } else {
        column->addSpacing(36);
    }

    MyButton *cancel = nullptr;
    if (options.showCancelButton)
        cancel =
            dialogButton(Messages::tr(QStringLiteral("cancel")), Palette::blue, 78, QStringLiteral("cancel"));
    MyButton *confirm = dialogButton(options.okText.value_or(Messages::tr(QStringLiteral("confirm"))),
                                     Palette::red, 86, QStringLiteral("confirm"));
    // cancel is null when the caller asked for no cancel button, and centredRow leaves it out.
    column->addLayout(centredRow({cancel, confirm}, 24));
    column->addSpacing(20);

    // For a destructive question the default button is cancel, so that a hasty key press does no
    // harm. If there is no cancel button, confirm is the default even then.
    ModalOverlay *overlay =
        openCentred(host, card, options.barrierDismissible, QStringLiteral("confirmDialog"),
                    options.destructive && cancel ? cancel : confirm);
    auto close = closer(overlay, deliver);
    confirm->setAction([close] { close(1); });
    if (cancel)
        cancel->setAction([close] { close(0); });
    onDismissed(overlay, deliver);
}

// An action sheet: items and callbacks belong together by index. The callback of the tapped item
// runs first, then done, which also runs after cancel, a dismissal or a missing window.
void showConfirmDialogX(QObject *receiver, const QString &title, const QStringList &items,
                        const QList<std::function<void()>> &callbacks, std::function<void()> done)
{
    auto finished = boundTo<std::optional<qsizetype>>(
        receiver, [callbacks, done = std::move(done)](std::optional<qsizetype> tapped) {
            // There may be fewer callbacks than items, and empty ones among them. With three items
            // and two callbacks, a tap on the third has index 2, which is not below 2, so just
            // done runs.
            if (tapped && *tapped < callbacks.size() && callbacks.at(*tapped))
                callbacks.at (*tapped)();
            if (done)
                done();
        });
    QWidget *host = AppWindow::host();
    if (!host) {
        deliverLater<std::optional<qsizetype>>(receiver, finished, std::nullopt);
        return;
    }

    auto *sheet = new QWidget;
    auto *sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(0);

    auto *panel = new RoundedPanel(sheetBackground, CornerRadii::all(10));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    QLabel *heading = centredText(title, 17, Palette::darkText);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    heading->setContentsMargins(16, 16, 16, 16);
    panelColumn->addWidget(heading);
    panelColumn->addWidget(greyLine(1));

    QList<MyListTitle *> rows;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool last = i == items.size() - 1;
        // Colours alternate by position, not by meaning: items 0 and 2 are blue, item 1 is red.
        QLabel *text = centredText(items.at(i), 14, i % 2 == 0 ? Palette::blue : Palette::red);
        // The last row rounds the panel's lower corners, also while pressed.
        auto *row = new MyListTitle(
            text, sheetRow(QMargins(12, 16, 5, 16), last ? CornerRadii::bottom(10) : CornerRadii()));
        row->setObjectName(QStringLiteral("item%1").arg(i));
        panelColumn->addWidget(row);
        if (!last)
            panelColumn->addWidget(greyLine(1));
        rows.append(row);
    }
    sheetColumn->addWidget(panel);
    sheetColumn->addSpacing(12);

    // A panel of its own below the items, with only its upper corners rounded.
    auto *cancel = new MyListTitle(centredText(Messages::tr(QStringLiteral("cancel")), 14, Palette::darkText),
                                   sheetRow(QMargins(12, 16, 5, 32), CornerRadii::top(10)));
    cancel->setObjectName(QStringLiteral("cancel"));
    sheetColumn->addWidget(cancel);

    auto *overlay = new ModalOverlay(host, sheet, ModalOverlay::Placement::Bottom, true);
    overlay->setObjectName(QStringLiteral("actionSheet"));
    auto close = closer(overlay, finished);
    // Each row keeps its own copy of i, which is the index that finished looks up. The rows are
    // wired before open(), so the sheet can answer as soon as it is seen.
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows.at(i)->setAction([close, i] { close(i); });
    cancel->setAction([close] { close(std::nullopt); });
    onDismissed(overlay, finished);
    overlay->open();
}

// Answers with the value of the pressed button, or with nothing on a dismissal or without a
// window. A button whose value is an invalid QVariant can still be told from a dismissal, as the
// optional is then filled.
void showConfirmDialogMultiButtons(QObject *receiver, const QString &message,
                                   const QList<DialogButton> &buttons, const QString &subtext,
                                   std::function<void(std::optional<QVariant>)> done)
{
    auto deliver = boundTo(receiver, std::move(done));
    QWidget *host = AppWindow::host();
    if (!host) {
        deliverLater<std::optional<QVariant>>(receiver, deliver, std::nullopt);
        return;
    }

    QVBoxLayout *column = nullptr;
    RoundedPanel *card = dialogCard(column);
    column->addSpacing(24);
    column->addWidget(dialogIcon(iconAsset(0)), 0, Qt::AlignHCenter);
    QLabel *text = centredText(message, 14, Palette::darkText);
    text->setObjectName(QStringLiteral("message"));
    column->addWidget(text);
    QLabel *sub = centredText(subtext, 12, Palette::secondaryText);
    sub->setObjectName(QStringLiteral("subtext"));
    column->addWidget(sub);
    column->addSpacing(36);

    auto *flow = new FlowLayout(12);
    QList<MyButton *> made;
    for (const DialogButton &description : buttons) {
        MyButtonOptions look;
        look.background = description.color.value_or(Palette::blue);
        look.width = description.width;
        if (description.padding)
            look.padding = *description.padding;
        auto *button = new MyButton(description.title, {}, look);
        flow->addWidget(button);
        made.append(button);
    }
    column->addLayout(flow);
    column->addSpacing(20);

    // The last button is the default unless one is marked. The loop does not stop at the first
    // mark, so of several marked buttons the last one wins. An empty list leaves no default, and
    // the dialog can then just be dismissed.
    MyButton *byDefault = made.isEmpty() ? nullptr : made.constLast();
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (buttons.at(i).isDefault)
            byDefault = made.at(i);
    }
    ModalOverlay *overlay = openCentred(host, card, true, QStringLiteral("multiButtonDialog"), byDefault);
    auto close = closer(overlay, deliver);
    // made and buttons have the same order, so one index serves both. The value is copied into the
    // action because the caller's list may be gone when the button is pressed.
    for (qsizetype i = 0; i < made.size(); ++i)
        made.at(i)->setAction([close, value = buttons.at(i).value] { close(value); });
    onDismissed(overlay, deliver);
}

// ok and Enter answer with the trimmed text, so "  a b " arrives as "a b" and blank input as an
// empty string. Cancel, a dismissal or a missing window answer with nothing, which callers must
// keep apart from the empty string.
void showInputDialog(QObject *receiver, const QString &hint, const InputOptions &options,
                     std::function<void(std::optional<QString>)> done)
{
    auto deliver = boundTo(receiver, std::move(done));
    QWidget *host = AppWindow::host();
    if (!host) {
        deliverLater<std::optional<QString>>(receiver, deliver, std::nullopt);
        return;
    }

    auto *card = new RoundedPanel(Qt::white, CornerRadii::all(dialogRadius));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(dialogSideMargin, 20, dialogSideMargin, 24);
    column->setSpacing(0);
    column->addSpacing(6);

    // The overlay exists only after the card is complete, so the field reaches it through this slot.
    auto submit = std::make_shared<std::function<void()>>();
    // The field holds the shared slot, not its content, so it sees the function stored further
    // down. Until then a submission finds the slot empty and does nothing.
    InputField field = makeInputField(hint, options, [submit] {
        if (*submit)
            (*submit)();
    });
    column->addWidget(field.widget);
    column->addSpacing(32);
    MyButton *cancel =
        dialogButton(Messages::tr(QStringLiteral("cancel")), Palette::blue, 78, QStringLiteral("cancel"));
    MyButton *ok = dialogButton(Messages::tr(QStringLiteral("ok")), Palette::red, 78, QStringLiteral("ok"));
    column->addLayout(centredRow({cancel, ok}, 24));
    column->addSpacing(2);

    ModalOverlay *overlay = openCentred(host, card, true, QStringLiteral("inputDialog"), ok);
    auto close = closer(overlay, deliver);
    *submit = [close, text = field.text] { close(text().trimmed()); };
    // Copies the function out of the slot, so this has to stay after the slot is filled; earlier,
    // the button would get an empty action.
    ok->setAction(*submit);
    cancel->setAction([close] { close(std::nullopt); });
    onDismissed(overlay, deliver);
}

// Joins the segments, adding a leading slash where one is missing: "a" and "/b" give "/a/b".
// Trailing slashes are not removed, so "/a/" and "b" give "/a//b", and an empty list gives an
// empty route.
QString genRouter(const QStringList &segments)
{
    QString route;
    for (const QString &segment : segments)
        route += segment.startsWith(u'/') ? segment : u'/' + segment;
    return route;
}

void gotoHome()
{
    if (Navigator *navigator = Navigator::instance())
        navigator->reset(genRouter({QStringLiteral("/home")}));
}

// A row of boxes that behaves like radio buttons. ticked is called without a test, so it must not
// be empty; a selected index outside the list starts with no box ticked.
QWidget *tickRow(const QStringList &titles, const QStringList &names, int selected,
                 std::function<void(int)> ticked)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    // Shared because each box's action needs the full list, including boxes made after it, and
    // runs long after this function has returned. The list holds plain pointers, so it does not
    // own the boxes.
    auto boxes = std::make_shared<QList<MyCheckBox *>>();
    MyCheckBoxOptions look;
    look.textColor = Palette::grey;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto *box = new MyCheckBox(
            titles.at(i), i == selected,
            [boxes, i, ticked] {
                // Sets each box rather than just clearing the others, so a click on the ticked box
                // leaves it ticked and one choice stays in force.
                for (qsizetype j = 0; j < boxes->size(); ++j)
                    boxes->at(j)->setTicked(j == i);
                ticked(int(i));
            },
            look, row);
        // value() gives an empty name when names is shorter than titles.
        box->setObjectName(names.value(i));
        boxes->append(box);
        layout->addWidget(box);
    }
    return row;
}

// The language changes as soon as a box is ticked, while the dialog is still open. done gets the
// answer of showConfirmDialog, 1, 0 or nothing, and not the chosen language.
void toSwitchLang(QObject *receiver, std::function<void(std::optional<int>)> done)
{
    struct Language
    {
        QString code;
        QString title;
    };
    // Static, so the tick action further down can read it without a capture and after this
    // function has returned. The code serves as locale, stored setting and object name of the box.
    static const QList<Language> languages{{QStringLiteral("en"), QStringLiteral("English")},
                                           {QStringLiteral("zh"), QStringLiteral("简体中文")}};
    const QString current = Messages::currentLanguage();
    // Stays at the first entry, English, when the current language is not in the list; "zh" gives
    // 1.
    int selected = 0;
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (languages.at(i).code == current)
            selected = int(i);
    }

    QStringList titles;
    QStringList names;
    for (const Language &language : languages) {
        titles.append(language.title);
        names.append(language.code);
    }
    QWidget *row = tickRow(titles, names, selected, [](int i) {
        Messages::setCurrentLocale(Messages::InterfaceLocale{languages.at(i).code, QString()});
        setConfig(QStringLiteral("lang"), languages.at(i).code);
    });
    ConfirmOptions options;
    options.child = row;
    // Kind -1 leaves out the icon. The row now belongs to the dialog, which also deletes it when
    // there is no window.
    showConfirmDialog(receiver, Messages::tr(QStringLiteral("switchlang")), -1, options, std::move(done));
}

void setClipboardData(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    Toast::show(Messages::tr(QStringLiteral("clip_copy")), 1);
}

} // namespace Common
