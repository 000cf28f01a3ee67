#include "common.h"
#include "hands.h"
#include "ui/hyperlinktext.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/mylisttitle.h"
#include "ui/searchfield.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A white window to put one control on, so that its pixels blend against a known colour.
class Stage : public QWidget
{
public:
    Stage()
    {
        setAutoFillBackground(true);
        // Fixes the window colour, so that a dark system theme cannot shift the blends overWhite
        // predicts.
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        resize(400, 120);
    }

    // Grabs the whole stage and not the child, so that translucent pixels come out blended with
    // the white behind. The grab is in device pixels: with a ratio of 2, point (6, 15) of a child
    // at (20, 20) is (26, 35) on the stage and (52, 70) in the image.
    QColor pixel(QWidget *child, QPoint at)
    {
        const QImage image = grab().toImage();
        return image.pixelColor((child->mapTo(this, at) * image.devicePixelRatio()));
    }
};

// Source-over blending on white: at alpha 0.8 a channel of 0 becomes 51 and 255 stays 255; at
// alpha 1 the colour is unchanged.
QColor overWhite(QColor color, qreal alpha)
{
    auto blend = [alpha](int channel) { return qRound(alpha * channel + (1 - alpha) * 255); };
    return QColor(blend(color.red()), blend(color.green()), blend(color.blue()));
}

// Allows 2 per channel for rounding while painting: 53 passes for an expected 51, 54 does not.
// Alpha is not compared.
bool near(const QColor &actual, const QColor &expected)
{
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2 &&
           qAbs(actual.blue() - expected.blue()) <= 2;
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Held and disabled share the opacity 0.8, so a disabled button looks the same before and
    // during a press. An action runs on a release inside the button, not on the press, which is
    // why sliding off gives 0 runs.
    void myButtonPressAndLook_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("slideOff");
        QTest::addColumn<qreal>("idleAlpha");
        QTest::addColumn<qreal>("heldAlpha");
        QTest::addColumn<int>("runs");
        QTest::newRow("enabled, tapped") << false << false << 1.0 << 0.8 << 1;
        QTest::newRow("enabled, slid off before release") << false << true << 1.0 << 0.8 << 0;
        QTest::newRow("disabled, tapped") << true << false << 0.8 << 0.8 << 0;
    }

    void myButtonPressAndLook()
    {
        QFETCH(bool, disabled);
        QFETCH(bool, slideOff);
        QFETCH(qreal, idleAlpha);
        QFETCH(qreal, heldAlpha);
        QFETCH(int, runs);

        Stage stage;
        int ran = 0;
        MyButtonOptions options;
        options.disabled = disabled;
        auto *button = new MyButton(
            QStringLiteral("Restart"), [&ran] { ++ran; }, options, &stage);
        button->move(20, 20);
        stage.show();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        // Inside the left padding: background only, clear of the rounded corners and the text.
        const QPoint fill(6, button->height() / 2);
        const QColor blue = MyButtonOptions().background;

        QVERIFY(near(stage.pixel(button, fill), overWhite(blue, idleAlpha)));
        Hands::press(button, fill);
        QVERIFY(near(stage.pixel(button, fill), overWhite(blue, heldAlpha)));
        if (slideOff) {
            // Beside the button, over the bare stage, with the button still held.
            const QPoint outside = button->mapTo(&stage, QPoint(button->width() + 30, fill.y()));
            Hands::hover(&stage, outside);
            QVERIFY(near(stage.pixel(button, fill), overWhite(blue, idleAlpha)));
            Hands::release(&stage, outside);
        } else {
            Hands::release(button, fill);
        }
        QVERIFY(near(stage.pixel(button, fill), overWhite(blue, idleAlpha)));
        QCOMPARE(ran, runs);
    }

    // How the busy hold of a press ends: the answer arrives, or the request goes without one.
    void busyUntilTheAnswer_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answer frees the control") << true;
        QTest::newRow("dropped request frees the control") << false;
    }

    void busyUntilTheAnswer()
    {
        QFETCH(bool, answered);
        Stage stage;
        int presses = 0;
        std::function<void(int)> pending;
        QList<int> answers;
        auto *button = new MyButton(QStringLiteral("Submit"), {}, {}, &stage);
        button->setAction([&] {
            ++presses;
            pending = button->busyUntil([&](int answer) { answers.append(answer); });
        });
        stage.show();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        const QColor idle = stage.pixel(button, button->rect().center());

        for (int i = 0; i < 3; ++i)
            Hands::click(button);
        QCOMPARE(presses, 1);
        QVERIFY(button->isBusy());
        QCOMPARE(button->cursor().shape(), Qt::BusyCursor);
        QVERIFY(!near(stage.pixel(button, button->rect().center()), idle));

        if (answered)
            pending(7);
        else
            pending = nullptr;
        QVERIFY(!button->isBusy());
        QCOMPARE(answers, answered ? QList<int>{7} : QList<int>{});
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(near(stage.pixel(button, button->rect().center()), idle));
        Hands::click(button);
        QCOMPARE(presses, 2);
    }

    // Rows added to a shown list stand at their first size until its layout runs: a click meant
    // for a row's middle lands where the row ends up, not where it began.
    void clickReachesARowWhoseLayoutIsDue()
    {
        Stage stage;
        stage.resize(400, 400);
        auto *rows = new QVBoxLayout(&stage);
        stage.show();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        QStringList pressed;
        QList<MyListTitle *> added;
        for (int i = 0; i < 6; ++i) {
            auto *row = new MyListTitle(new QLabel(QStringLiteral("row %1").arg(i)), {});
            row->setAction([&pressed, i] { pressed.append(QString::number(i)); });
            rows->addWidget(row);
            added.append(row);
        }
        Hands::click(added.at(1));
        Hands::click(added.at(4));
        QCOMPARE(pressed, (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    }

    void checkBoxTapRunsTheActionAndShowsTheCallersFlag()
    {
        Stage stage;
        MyCheckBox *box = nullptr;
        box = new MyCheckBox(
            QStringLiteral("Broadcasting"), false, [&box] { box->setTicked(!box->isTicked()); }, {}, &stage);
        box->move(10, 10);
        stage.show();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        // Centre of the 14 × 14 square, which sits 12 from the left at the bottom of the 18-high row.
        const QPoint mark(12 + 7, box->height() - 7);

        QVERIFY(near(stage.pixel(box, mark), QColor(0xEEEEEE)));
        Hands::click(box, QPoint(box->width() - 2, 9));
        QVERIFY(box->isTicked());
        QVERIFY(near(stage.pixel(box, mark), MyButtonOptions().background));
        Hands::click(box, mark);
        QVERIFY(!box->isTicked());
        QVERIFY(near(stage.pixel(box, mark), QColor(0xEEEEEE)));
    }

    void hyperlinkLosesHoverWhenTheMouseLeavesWhileHeld()
    {
        Stage stage;
        int ran = 0;
        auto *link = new HyperlinkText(
            QStringLiteral("Forgot password"), [&ran] { ++ran; }, {}, &stage);
        link->move(10, 10);
        stage.show();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        const QPoint inside = link->rect().center();
        // Below the link, over the bare stage.
        const QPoint below = link->mapTo(&stage, QPoint(inside.x(), link->height() + 40));

        Hands::hover(link, inside);
        QTRY_VERIFY(link->isHovered());
        Hands::press(link, inside);
        Hands::hover(&stage, below);
        QVERIFY(!link->isHovered());
        Hands::release(&stage, below);
        QCOMPARE(ran, 0);

        Hands::click(link, inside);
        QCOMPARE(ran, 1);
    }

    void listRowSelectedMark_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide title: top right corner") << true;
        QTest::newRow("narrow title: after the right title") << false;
    }

    // In a row 400 wide, the mark of a wide title starts at 400 - 8 - 16 = 376, 8 from the top.
    // With a narrow title it stands 6 after the right title and ends 5 before the edge.
    void listRowSelectedMark()
    {
        QFETCH(bool, wide);
        Stage stage;
        MyListTitleOptions options;
        options.rightTitle = new QLabel(QStringLiteral("860000000000001"));
        options.selected = true;
        options.wideTitle = wide;
        auto *row = new MyListTitle(new QLabel(QStringLiteral("Unit 1")), options, &stage);
        row->setGeometry(0, 0, 400, 60);
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));

        QLabel *mark = row->selectedMark();
        QVERIFY(mark->isVisible());
        const QRect markArea(mark->mapTo(row, QPoint(0, 0)), mark->size());
        QCOMPARE(markArea.size(), QSize(16, 16));
        if (wide) {
            QCOMPARE(markArea.topLeft(), QPoint(400 - 8 - 16, 8));
        } else {
            // QRect::right() is the last column inside, hence the + 1 before the gap of 6 and the
            // - 1 that makes 394 the last column of the mark.
            const QRect right = options.rightTitle->geometry();
            QCOMPARE(markArea.left(), right.right() + 1 + 6);
            QCOMPARE(markArea.right(), 400 - 5 - 1);
        }

        row->setSelected(false);
        QVERIFY(!mark->isVisible());
        // The right title moves into the freed space when the layout runs again, which can take a
        // turn of the event loop.
        if (!wide)
            QTRY_COMPARE(options.rightTitle->geometry().right(), 400 - 5 - 1);
    }

    // The expected greys fit the weights 0.2126, 0.7152 and 0.0722 for red, green and blue. For
    // (100, 150, 200) that is 21.26 + 107.28 + 14.44 = 142.98, so 143. The weights add up to 1,
    // which keeps white at 255.
    void greyWidget_data()
    {
        QTest::addColumn<QColor>("in");
        QTest::addColumn<QColor>("out");
        QTest::newRow("red") << QColor(255, 0, 0) << QColor(54, 54, 54);
        QTest::newRow("green") << QColor(0, 255, 0) << QColor(182, 182, 182);
        QTest::newRow("blue") << QColor(0, 0, 255) << QColor(18, 18, 18);
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(255, 255, 255);
        QTest::newRow("alpha is kept") << QColor(100, 150, 200, 128) << QColor(143, 143, 143, 128);
    }

    void greyWidget()
    {
        QFETCH(QColor, in);
        QFETCH(QColor, out);
        // This format stores colours not multiplied by alpha, so (100, 150, 200) goes in exactly
        // even at alpha 128.
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixelColor(0, 0, in);
        QCOMPARE(Common::getGreyWidget(image, true).pixelColor(0, 0), out);
    }

    void greyWidgetOfAPixmap()
    {
        QPixmap image(4, 4);
        image.fill(Qt::red);
        // Pixmaps that share their data have the same cache key, so an equal key shows that
        // nothing was converted or redrawn.
        QCOMPARE(Common::getGreyWidget(image, false).cacheKey(), image.cacheKey());
        QCOMPARE(Common::getGreyWidget(image, true).toImage().pixelColor(1, 1), QColor(54, 54, 54));
    }

    void searchFieldKeysAndCounts()
    {
        // Escape clears first; on an empty field it reaches the page behind.
        class Page : public QWidget
        {
        public:
            int escapes = 0;

        protected:
            void keyPressEvent(QKeyEvent *event) override
            {
                if (event->key() == Qt::Key_Escape)
                    ++escapes;
            }
        } page;
        auto *layout = new QVBoxLayout(&page);
        auto *field = new SearchField;
        auto *list = new QListWidget;
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        layout->addWidget(field);
        layout->addWidget(list);
        field->setListWidget(list);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSignalSpy searches(field, &SearchField::searchChanged);
        auto *counts = field->findChild<QLabel *>(QStringLiteral("searchCounts"));
        auto *clear = field->findChild<QAbstractButton *>(QStringLiteral("searchClear"));

        QVERIFY(!counts->isVisible() && !clear->isVisible());
        Hands::typeInto(field, QStringLiteral("(*"));
        field->setCounts(3, 40);
        QCOMPARE(searches.last().at(0).toString(), QStringLiteral("(*"));
        QVERIFY(counts->isVisible() && clear->isVisible());
        QCOMPARE(counts->text(), QStringLiteral("3 of 40"));

        Hands::click(clear);
        QCOMPARE(field->text(), QString());
        QCOMPARE(searches.last().at(0).toString(), QString());
        QVERIFY(!counts->isVisible());
        QCOMPARE(Hands::focused(), field->lineEdit());

        Hands::type(QStringLiteral("x"));
        Hands::key(Qt::Key_Escape);
        QCOMPARE(field->text(), QString());
        QCOMPARE(page.escapes, 0);
        Hands::key(Qt::Key_Escape);
        QCOMPARE(page.escapes, 1);

        Hands::key(Qt::Key_Down);
        QCOMPARE(Hands::focused(), list);
        QCOMPARE(list->currentRow(), 0);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
