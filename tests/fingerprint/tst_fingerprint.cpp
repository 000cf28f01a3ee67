// GIO comes first: its headers use "signals" as a member name, which Qt defines as a keyword.
#include <gio/gio.h>

#include "fingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <cfloat>
#include <memory>
#include <optional>

// Lets SourceValue be the type of a test data column and be fetched from it. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(SourceValue)

namespace {

using Json = nlohmann::ordered_json;

// The order matters: the canonical text is checked part by part against the same index here.
const QStringList sourceNames{
    "locale",       "vendor",     "platform",           "timeZone",         "math",
    "architecture", "pixelRatio", "numberOfProcessors", "screenResolution", "motionReduced"};

// Runs create to completion in the test's event loop.
Fingerprint collect(DeviceInfoRequest deviceInfo = Fingerprint::systemDeviceInfo())
{
    // Receiver and result live until the wait is over, so the reference held by the callback is
    // valid when the answer comes.
    QObject receiver;
    std::optional<Fingerprint> result;
    Fingerprint::create(
        &receiver, [&](const Fingerprint &fingerprint) { result = fingerprint; }, std::move(deviceInfo));
    // The wait runs the event loop, which the delivery needs. After the default timeout of 5
    // seconds the program is aborted, as there is no fingerprint to return.
    if (!QTest::qWaitFor([&] { return result.has_value(); }))
        qFatal("the fingerprint never arrived");
    return *result;
}

QString textOf(const Fingerprint &fingerprint, const QString &name)
{
    const SourceResult *source = fingerprint.source(name);
    // A missing source gives a text that no expected value equals, so the comparison fails
    // readably and no null pointer is followed.
    return source ? source->canonicalText() : QStringLiteral("<missing>");
}

void setGnomeAnimations(bool enabled)
{
    // GLib aborts the program if the schema is not installed, so the desktop's GSettings schemas
    // are needed to run these tests.
    GSettings *settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(settings, "enable-animations", enabled);
    g_object_unref(settings);
}

QString kdeGlobalsPath()
{
    // On Linux the folder follows XDG_CONFIG_HOME. The tests write and delete this file, so what
    // it held before a run is not kept.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kdeglobals";
}

} // namespace

// The tests share no fields, but they do share surroundings: the TZ variable, the displays of the
// offscreen platform, the GNOME setting and the kdeglobals file. Whoever adds a test that changes
// one of these must set it for every row and put it back at the end.
class TestFingerprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonText_data()
    {
        QTest::addColumn<SourceValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << SourceValue{42} << "42";
        QTest::newRow("negative integer") << SourceValue{-7} << "-7";
        // Integers and doubles stay distinguishable: 2 is written "2", 2.0 is written "2.0".
        QTest::newRow("integral double gets .0") << SourceValue{2.0} << "2.0";
        QTest::newRow("zero double") << SourceValue{0.0} << "0.0";
        QTest::newRow("negative integral double") << SourceValue{-3.0} << "-3.0";
        // Uses as many digits as are needed to read back the same double: here 17, while 0.1 alone
        // needs one.
        QTest::newRow("shortest round trip") << SourceValue{0.1 + 0.2} << "0.30000000000000004";
        QTest::newRow("one third") << SourceValue{1.0 / 3} << "0.3333333333333333";
        // From here the rows fix where exponents begin: at 1e21 upward and below 1e-6, as in
        // JavaScript. Plain whole numbers get ".0", exponent forms do not.
        QTest::newRow("1e20 stays plain") << SourceValue{1e20} << "100000000000000000000.0";
        QTest::newRow("plain just below 1e21")
            << SourceValue{123456789012345680000.0} << "123456789012345680000.0";
        QTest::newRow("1e21 in exponent form") << SourceValue{1e21} << "1e+21";
        QTest::newRow("exponent with fraction") << SourceValue{1.5e300} << "1.5e+300";
        QTest::newRow("largest double") << SourceValue{DBL_MAX} << "1.7976931348623157e+308";
        QTest::newRow("1e-6 stays plain") << SourceValue{1e-6} << "0.000001";
        QTest::newRow("small plain with digits") << SourceValue{1.5e-5} << "0.000015";
        QTest::newRow("1e-7 in exponent form") << SourceValue{1e-7} << "1e-7";
        QTest::newRow("negative small") << SourceValue{-2.5e-7} << "-2.5e-7";
        // One digit is enough, because no other double lies nearer to 5e-324.
        QTest::newRow("smallest subnormal") << SourceValue{5e-324} << "5e-324";
        QTest::newRow("text with escapes")
            << SourceValue{"a\"b\\c\n\xe4\xb8\xad"} << QString::fromUtf8("\"a\\\"b\\\\c\\n\xe4\xb8\xad\"");
        QTest::newRow("booleans") << SourceValue{Json::array({true, false})} << "[true,false]";
        // The ordered JSON type keeps "b" before "a"; the library's default type would sort the
        // keys and change the text.
        QTest::newRow("map keeps insertion order")
            << SourceValue{Json::object({{"b", 1}, {"a", Json::array({2.0, "x"})}})}
            << "{\"b\":1,\"a\":[2.0,\"x\"]}";
        QTest::newRow("nested pairs")
            << SourceValue{Json::array({Json::array({600.0, 800.0})})} << "[[600.0,800.0]]";
    }

    void jsonText()
    {
        QFETCH(SourceValue, value);
        QFETCH(QString, text);
        QCOMPARE(value.toJsonText(), text);
    }

    void canonicalTextAndDigest()
    {
        // Built by hand, one value and one error, so the expected text does not depend on the
        // machine.
        const Fingerprint fingerprint({
            {"locale", SourceValue{Json::array({Json::array({"en_US"})})}},
            {"vendor", SourceError{"Unable to determine vendor"}},
        });
        // Sources are written as name:value and joined by "|". An error adds only the word
        // "error"; its message stays out of the text.
        QCOMPARE(fingerprint.toCanonicalString(), "locale:[[\"en_US\"]]|vendor:error");
        // The digest is pinned apart from the text, so a change in the hashing shows even when the
        // line above still passes.
        QCOMPARE(fingerprint.toString(), "18b8956bd9af8e7c683e7c215847a4b6aa51ee97e630986a8a51645cb087055e");
    }

    void readingsOfThisMachine()
    {
        QObject receiver;
        bool delivered = false;
        // create must return before it calls back, even if everything is at hand. This request may
        // still be answered while collect runs the event loop, so receiver and delivered live to
        // the end of the test.
        Fingerprint::create(&receiver, [&](const Fingerprint &) { delivered = true; });
        QVERIFY(!delivered);

        const Fingerprint fingerprint = collect();
        QStringList names;
        for (const auto &[name, result] : fingerprint.sources())
            names.append(name);
        QCOMPARE(names, sourceNames);

        // Splitting works because no value on this machine may contain "|"; one that did would
        // give more than ten parts.
        const QStringList parts = fingerprint.toCanonicalString().split('|');
        QCOMPARE(parts.size(), 10);
        for (int i = 0; i < 10; ++i)
            QVERIFY2(parts.at(i).startsWith(sourceNames.at(i) + ':'), qPrintable(parts.at(i)));

        QVERIFY(textOf(fingerprint, "locale").startsWith("[[\""));
        QCOMPARE(textOf(fingerprint, "platform"), "\"linux\"");
        // The device information did arrive here but yields no vendor, which has a message of its
        // own; failedDeviceInformation checks the one for no information at all.
        QCOMPARE(fingerprint.source("vendor")->error()->message, "Unable to determine vendor");
        QCOMPARE(textOf(fingerprint, "vendor"), "error");
        // Compared to the last digit, as a difference there changes the canonical text and so the
        // fingerprint.
        QCOMPARE(textOf(fingerprint, "math"),
                 "{\"acos\":1.4473588658278522,\"acoshPf\":355.291251501643,\"asin\":0.12343746096704435,"
                 "\"asinhPf\":0.8813735870195429,\"atan\":0.4636476090008061,\"atanhPf\":0.5493061443340549,"
                 "\"sin\":0.8178819121159085,\"sinhPf\":2.534342107873324,\"cos\":-0.8390715290095377,"
                 "\"coshPf\":1.5430806348152437,\"tan\":-1.4214488238747245,\"tanhPf\":0.7615941559557649,"
                 "\"exp\":2.718281828459045,\"expm1Pf\":1.718281828459045,\"log1pPf\":2.3978952727983707,"
                 "\"powPI\":1.9275814160560206e-50}");
#if defined(Q_PROCESSOR_X86_64)
        QCOMPARE(textOf(fingerprint, "architecture"), "255");
#elif defined(Q_PROCESSOR_ARM_64)
        QCOMPARE(textOf(fingerprint, "architecture"), "127");
#endif
        QVERIFY(fingerprint.source("numberOfProcessors")->value()->value.get<int>() >= 1);

        // A second collection in the same process must give the same text, or the fingerprint
        // could not identify anything.
        QCOMPARE(collect().toCanonicalString(), fingerprint.toCanonicalString());
    }

    void failedDeviceInformation()
    {
        const Fingerprint fingerprint =
            collect([](QObject *, std::function<void(const std::optional<DeviceInfo> &)> answer) {
                // Answers at once, inside the call, and with nothing.
                answer(std::nullopt);
            });
        QCOMPARE(fingerprint.source("vendor")->error()->message, "Failed to get vendor");
        // The separators on both sides show that the failed source keeps its second place and the
        // others are still there.
        QVERIFY(fingerprint.toCanonicalString().contains("|vendor:error|"));
        QCOMPARE(fingerprint.sources().size(), 10u);
    }

    void receiverGoneBeforeTheAnswer()
    {
        // Holds the answer back so that the test decides when it comes.
        std::function<void(const std::optional<DeviceInfo> &)> pendingAnswer;
        auto receiver = std::make_unique<QObject>();
        bool delivered = false;
        Fingerprint::create(
            receiver.get(), [&](const Fingerprint &) { delivered = true; },
            [&](QObject *, auto answer) { pendingAnswer = std::move(answer); });
        // The order is the point of the test: the receiver goes first, then the answer arrives and
        // must not reach the callback.
        receiver.reset();
        pendingAnswer(DeviceInfo{"macos"});
        QVERIFY(!delivered);
    }

    void timeZone()
    {
        const QByteArray zone = qgetenv("TZ");
        qint64 expected = 0;
        // POSIX zones count westward, so CST-8 lies 8 hours east of UTC: 8 * 3,600,000 ms =
        // 28,800,000. For the other zone winter is -18,000,000 and June -14,400,000.
        if (zone == "CST-8")
            expected = 28800000;
        else if (zone == "EST5EDT,M3.2.0,M11.1.0")
            expected = -14400000; // the June offset, daylight saving, is the larger one
        else
            QSKIP("registered with TZ=CST-8 and TZ=EST5EDT,M3.2.0,M11.1.0");
        QCOMPARE(textOf(collect(), "timeZone"), QString::number(expected));
    }

    void views_data()
    {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<QString>("pixelRatio");
        QTest::addColumn<QString>("screenResolution");
        QTest::newRow("no view") << QStringList{} << "[]"
                                 << "[]";
        // The shorter side comes first, so this display and the upright one in the next row give
        // the same pair.
        QTest::newRow("800 x 600") << QStringList{"landscape"} << "[1.0]"
                                   << "[[600.0,800.0]]";
        QTest::newRow("600 x 800") << QStringList{"portrait"} << "[1.0]"
                                   << "[[600.0,800.0]]";
        // Sizes are multiplied by the ratio: 1200 by 1600 physical pixels at ratio 2 are 600 by
        // 800 logical ones.
        QTest::newRow("physical pixels at ratio 2") << QStringList{"dense"} << "[2.0]"
                                                    << "[[1200.0,1600.0]]";
        // The dense display is opened first, yet its 2.0 comes last among the ratios, while its
        // resolution stays in front.
        QTest::newRow("ratios sorted, displays in view order")
            << QStringList{"dense", "landscape"} << "[1.0,2.0]"
            << "[[1200.0,1600.0],[600.0,800.0]]";
    }

    void views()
    {
        QFETCH(QStringList, screens);
        QFETCH(QString, pixelRatio);
        QFETCH(QString, screenResolution);

        auto screenNamed = [](const QString &name) {
            for (QScreen *screen : QGuiApplication::screens())
                if (screen->name() == name)
                    return screen;
            qFatal("no offscreen display %s: is the platform's configfile set?", qPrintable(name));
        };
        // Owns the windows until the test returns: they stay open while the fingerprint is
        // collected, and the next row starts without them.
        std::vector<std::unique_ptr<QWindow>> windows;
        auto open = [&](const QString &screenName, Qt::WindowType type, bool show) {
            auto window = std::make_unique<QWindow>(screenNamed(screenName));
            window->setFlags(type);
            // Window positions are in coordinates shared by all displays, so the offset starts at
            // the chosen display's corner; a plain (10, 10) could fall on another one.
            window->setGeometry(
                QRect(window->screen()->geometry().topLeft() + QPoint(10, 10), QSize(200, 100)));
            if (show)
                window->show();
            windows.push_back(std::move(window));
        };
        for (const QString &name : screens)
            open(name, Qt::Window, true);
        // Neither counts as a view; on the ratio-2 display either would show up as 2.0.
        open("dense", Qt::Window, false);
        // Visible, but a tool window; the one before is an ordinary window never shown.
        open("dense", Qt::Tool, true);

        const Fingerprint fingerprint = collect();
        QCOMPARE(textOf(fingerprint, "pixelRatio"), pixelRatio);
        QCOMPARE(textOf(fingerprint, "screenResolution"), screenResolution);
    }

    void motionReduced_data()
    {
        QTest::addColumn<bool>("gnomeAnimations");
        QTest::addColumn<QByteArray>("kdeGlobals");
        QTest::addColumn<QString>("motionReduced");
        QTest::newRow("animations on") << true << QByteArray() << "false";
        QTest::newRow("GNOME animations off") << false << QByteArray() << "true";
        // GNOME animations are on in this row, so the KDE setting alone is enough to report
        // reduced motion.
        QTest::newRow("KDE animation speed zero")
            << true << QByteArray("[KDE]\nAnimationDurationFactor=0\n") << "true";
        // Only a factor of zero counts as reduced; any other speed, such as 0.5, does not.
        QTest::newRow("KDE animations slowed")
            << true << QByteArray("[KDE]\nAnimationDurationFactor=0.5\n") << "false";
    }

    void motionReduced()
    {
        QFETCH(bool, gnomeAnimations);
        QFETCH(QByteArray, kdeGlobals);
        QFETCH(QString, motionReduced);

        // Both desktops are set for each row, so nothing is carried over from the row before. An
        // empty text means that there is no kdeglobals at all.
        setGnomeAnimations(gnomeAnimations);
        QFile::remove(kdeGlobalsPath());
        if (!kdeGlobals.isEmpty()) {
            QDir().mkpath(QFileInfo(kdeGlobalsPath()).path());
            // The file is closed at the end of this block, which puts its content on disk before
            // collect reads it.
            QFile file(kdeGlobalsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kdeGlobals);
        }
        QCOMPARE(textOf(collect(), "motionReduced"), motionReduced);
    }

    // Runs after the last test, also when one failed. Animations are switched on whatever their
    // state was before the run.
    void cleanupTestCase()
    {
        setGnomeAnimations(true);
        QFile::remove(kdeGlobalsPath());
    }
};

// The views test needs screens and windows, so a core application would not do.
QTEST_MAIN(TestFingerprint)
#include "tst_fingerprint.moc"
