#include "audioplayer.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "fakeplayer.h"
#include "keyboard.h"
#include "onscreen.h"
#include "page/wavsave.h"
#include "recording.h"
#include "simrecording.h"
#include "talks.h"
#include "ui/hyperlinktext.h"
#include "windowframe.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

namespace {

// A recording file of the blocks of another, over and over.
QByteArray repeated(const QByteArray &file, int blocks)
{
    // Dividing and multiplying by 178 drops a partial block at the end: 1000 bytes after the
    // 36-byte header give 5 whole blocks, 890 bytes.
    const QByteArray body = file.mid(36, (file.size() - 36) / 178 * 178);
    QByteArray made = file.left(36);
    // Each turn adds the whole body or just the blocks still lacking, since left() stops at the
    // end of what there is. A body of 4 blocks asked for 10 grows to 4, 8, then 10. The source
    // needs at least one whole block, or nothing would be added and the loop would not end.
    while ((made.size() - 36) / 178 < blocks)
        made += body.left((blocks - (made.size() - 36) / 178) * 178);
    return made;
}

// Hidden and system entries are listed too, so a temporary file left beside the export shows up in
// the comparison.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Holds the export after its first step until the test lets it go or the page goes.
struct Gate
{
    std::mutex mutex;
    // The _any variant is needed because its wait can take a stop token and wakes when a stop is
    // requested.
    std::condition_variable_any opened;
    bool open = false;
    // The test polls this and the next field without taking the mutex while the export is waiting,
    // hence the atomics.
    std::atomic<int> held{0};
    std::atomic<bool> stopped{false};

    // The returned hook keeps a pointer to this gate, so the gate must outlive every export step
    // that can call it.
    WavSave::StepHook hook()
    {
        return [this](qsizetype, qsizetype, std::stop_token stop) {
            std::unique_lock lock(mutex);
            ++held;
            // Returns when the gate is open or a stop is requested, and the predicate guards
            // against chance wake-ups. Once open, the gate stays open, so later steps pass
            // straight through.
            opened.wait(lock, stop, [this] { return open; });
            // Rewritten at each step, so after a finished export it tells whether a stop had been
            // asked for by the last step.
            stopped = stop.stop_requested();
        };
    }
    void release()
    {
        // The flag changes under the lock so that it cannot slip in between the waiter's check and
        // its sleep, which would lose the wake-up.
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

} // namespace

class TestRecordSave : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    SilentPlayers m_players;
    // Served bytes by request path. The server handler and the size sums both read it, so the
    // expected sizes come from what was really sent.
    QHash<QString, QByteArray> m_files;
    QTemporaryDir m_chosen; // where the operator saves

    Navigator *navigator() const { return m_console.navigator; }
    QWidget *find(const char *name) const { return m_console.find(QString::fromLatin1(name)); }
    // Null while no save dialog exists, which is how a test shows that a tap opened nothing.
    QFileDialog *saveDialog() const { return m_console.window.findChild<QFileDialog *>("saveWavDialog"); }

    // Opens the playback page of a served file and waits until its audio is ready.
    void openReady(const QString &path)
    {
        REC_ITEM item;
        item.gid = 501;
        item.name = QStringLiteral("Patrol");
        item.date = QStringLiteral("2025-08-03");
        item.dlurl = m_console.server.origin() + path;
        item.fsize = m_files.value(path).size();
        // Taken before the page opens, so a player made during the opening itself still counts as
        // new.
        const int made = m_players.made;
        navigator()->open(QStringLiteral("/playback"), {}, QVariant::fromValue(item));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.made > made, 10000);
    }

    // The link's save dialog, once it is up.
    QFileDialog *openSaveDialog(const char *link)
    {
        Hands::click(find(link));
        QFileDialog *dialog = saveDialog();
        return dialog && QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 2000) ? dialog : nullptr;
    }

    // Types the name into the dialog's name field and presses Return, which closes it.
    void enterName(QFileDialog *dialog, const QString &path)
    {
        const QPointer<QFileDialog> open = dialog;
        Hands::retypeInto(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), path);
        Hands::key(Qt::Key_Return);
        QTRY_VERIFY(!open || !open->isVisible());
        ConsoleSteps::activateConsole(m_console);
    }

    // "Save as WAV", then a name in the dialog as the operator types one.
    void saveAs(const QString &fileName)
    {
        QFileDialog *dialog = openSaveDialog("saveWav");
        QVERIFY(dialog);
        enterName(dialog, m_chosen.filePath(fileName));
    }

    // What a control paints itself, on nothing.
    static QImage paintedBy(QWidget *control)
    {
        QImage image(control->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        control->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    // Whether the link shows its whole text: it paints what the same link paints with all the room
    // it asks for.
    static bool showsWholeText(HyperlinkText *link)
    {
        HyperlinkText whole(link->text(), {});
        whole.setFont(link->font());
        whole.resize(whole.sizeHint());
        const QImage wanted = paintedBy(&whole);
        const QImage shown = paintedBy(link);
        return shown.width() >= wanted.width() && shown.height() >= wanted.height() &&
               shown.copy(QRect(QPoint(), wanted.size())) == wanted;
    }

    // The toast of a finished save, which names where the file went.
    QString savedAs(const QString &fileName) const
    {
        return QStringLiteral("WAV file saved to %1.").arg(m_chosen.filePath(fileName));
    }

    // Integer division counts whole blocks only, as the cut in repeated() does.
    qint64 blocksOf(const QString &path) const { return (m_files.value(path).size() - 36) / 178; }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard paths to test locations; it comes before the console starts so that
        // nothing is read from the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_console.start());
        const QByteArray speech = fetchSimRecording(m_console.server);
        // More than 100 blocks are required: enough for repeated() to work with, and enough for
        // the WAV to outgrow the limit set in failedWriteSaysWhy.
        QVERIFY(speech.size() > 36 + 100 * 178);
        QVERIFY(m_console.signIn());
        m_files.insert(QStringLiteral("/rec/speech.krec"), speech);
        // At 200 ms a block, 6000 blocks make 20 minutes of audio, long enough for an export with
        // many steps.
        m_files.insert(QStringLiteral("/rec/long.krec"), repeated(speech, 6000));
        // The map is consulted at request time. A path it lacks gets a 404, which the test of a
        // failed download relies on.
        m_console.server.addPathHandler(
            QStringLiteral("/rec/"), [this](const Sim::Request &request, Sim::Exchange exchange) {
                if (m_files.contains(request.path))
                    exchange.reply(200, m_files.value(request.path), "application/octet-stream");
                else
                    exchange.reply(404, "not found", "text/plain");
            });
        AudioPlayers::setFactoryForTesting(&m_players);
    }

    // The factory is a member of this object, so the global pointer to it is cleared before the
    // object goes.
    void cleanupTestCase() { AudioPlayers::setFactoryForTesting(nullptr); }

    void init()
    {
        navigator()->reset(QStringLiteral("/home"));
        ConsoleSteps::activateConsole(m_console);
    }

    void cleanup()
    {
        navigator()->reset(QStringLiteral("/home"));
        // The closed page goes now, and its export with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WavSave::setStepHookForTesting({});
        Toast::hide();
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        m_console.window.resize(1440, 850);
        for (const QString &name : filesIn(m_chosen.path()))
            QFile::remove(m_chosen.filePath(name));
    }

    // The whole day as a file any player opens: its name suggested, 200 ms a block.
    void savesTheDay()
    {
        const QString path = QStringLiteral("/rec/speech.krec");
        openReady(path);
        QFileDialog *dialog = openSaveDialog("saveWav");
        QVERIFY(dialog);
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 QStringLiteral("Patrol-2025-08-03.wav"));
        QCOMPARE(dialog->nameFilters(), QStringList{"WAV audio (*.wav)"});
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("wav"));
        // Not wherever the console was started from.
        QCOMPARE(dialog->directory().absolutePath(), QDir(Common::saveFolder()).absolutePath());
        enterName(dialog, m_chosen.filePath(QStringLiteral("patrol")));

        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(), QStringList{savedAs("patrol.wav")}, 10000);
        QFile saved(m_chosen.filePath(QStringLiteral("patrol.wav")));
        QCOMPARE(saved.size(), 44 + blocksOf(path) * 1600 * 2);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.read(4), QByteArray("RIFF"));
        QCOMPARE(filesIn(m_chosen.path()), QStringList{"patrol.wav"});
    }

    // A talk chosen in the list saves as exactly its part of the day: the same samples, by name.
    void savesTheChosenTalk()
    {
        const QString path = QStringLiteral("/rec/speech.krec");
        const QList<Talk> talks = Talks::group(Recording::read(m_files.value(path)).blocks);
        QVERIFY(talks.size() > 1);
        const Talk talk = talks.at(1);
        openReady(path);
        QVERIFY(!find("saveTalkWav")->isVisible());
        saveAs(QStringLiteral("day"));
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(), QStringList{savedAs("day.wav")}, 10000);
        m_console.waitForToastsToGo();

        auto *list = m_console.window.findChild<QListView *>(QStringLiteral("talkList"));
        QVERIFY(list);
        Hands::clickRow(list, list->model()->index(1, 0));
        QTRY_VERIFY(find("saveTalkWav")->isVisible());
        QFileDialog *dialog = openSaveDialog("saveTalkWav");
        QVERIFY(dialog);
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 QStringLiteral("Patrol-2025-08-03-%1.wav").arg(talk.startText().remove(u':')));
        enterName(dialog, m_chosen.filePath(QStringLiteral("talk")));
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(), QStringList{savedAs("talk.wav")}, 10000);

        QFile day(m_chosen.filePath(QStringLiteral("day.wav")));
        QFile part(m_chosen.filePath(QStringLiteral("talk.wav")));
        QVERIFY(day.open(QIODevice::ReadOnly) && part.open(QIODevice::ReadOnly));
        const QByteArray samples = part.readAll().mid(44);
        QCOMPARE(samples.size(), talk.blockCount * 1600 * 2);
        // The decoder starts a little before the talk rather than at the day's start, so the
        // samples match closely, not to the bit; a talk read from the wrong blocks would not.
        const QByteArray same = day.readAll().mid(44 + talk.firstBlock * 1600 * 2, samples.size());
        QCOMPARE(same.size(), samples.size());
        const auto *a = reinterpret_cast<const qint16 *>(samples.constData());
        const auto *b = reinterpret_cast<const qint16 *>(same.constData());
        double signal = 0, noise = 0;
        for (qsizetype i = 0; i < samples.size() / 2; ++i) {
            signal += double(b[i]) * b[i];
            noise += double(a[i] - b[i]) * (a[i] - b[i]);
        }
        QVERIFY(signal > 0);
        QVERIFY2(noise * 1000 < signal,
                 qPrintable(QStringLiteral("noise %1 of signal %2").arg(noise).arg(signal)));
    }

    void linksShowTheirWholeText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("English, smallest window") << "en" << WindowFrame::minimumWindowSize;
        QTest::newRow("English, start size") << "en" << QSize(1440, 850);
        QTest::newRow("Chinese, smallest window") << "zh" << WindowFrame::minimumWindowSize;
        QTest::newRow("Chinese, start size") << "zh" << QSize(1440, 850);
    }

    // With a talk chosen all three save links are up, each with its whole text.
    void linksShowTheirWholeText()
    {
        QFETCH(QString, language);
        QFETCH(QSize, windowSize);
        Messages::setCurrentLocale(Messages::InterfaceLocale{language, QString()});
        m_console.window.resize(windowSize);
        openReady(QStringLiteral("/rec/speech.krec"));
        auto *list = m_console.window.findChild<QListView *>(QStringLiteral("talkList"));
        Hands::clickRow(list, list->model()->index(1, 0));
        QTRY_VERIFY(find("saveTalkWav")->isVisible());
        QCOMPARE(m_console.window.size(), windowSize);
        for (const char *name : {"saveTalkWav", "saveWav", "saveAs"}) {
            auto *link = qobject_cast<HyperlinkText *>(find(name));
            QVERIFY(link && link->isVisible());
            QVERIFY2(showsWholeText(link), qPrintable(link->text()));
        }
    }

    // A long file shows how far it has come, then that it is done.
    void longFileShowsProgress()
    {
        const QString path = QStringLiteral("/rec/long.krec");
        openReady(path);
        Gate gate;
        WavSave::setStepHookForTesting(gate.hook());
        saveAs(QStringLiteral("long.wav"));
        const QRegularExpression percent(QStringLiteral("\\ASaving WAV… ([1-9]|[1-9][0-9])%\\z"));
        QTRY_VERIFY_WITH_TIMEOUT(percent.match(m_console.visibleToasts().value(0)).hasMatch(), 10000);
        QCOMPARE(gate.held, 1);
        QVERIFY(!QFileInfo::exists(m_chosen.filePath(QStringLiteral("long.wav"))));

        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(), QStringList{savedAs("long.wav")}, 30000);
        QCOMPARE(QFileInfo(m_chosen.filePath(QStringLiteral("long.wav"))).size(), 44 + 6000 * 3200);
        QVERIFY(!gate.stopped);
    }

    // Leaving the page mid-way stops the export: no file, no toast left behind.
    void leavingMidExportLeavesNoFile()
    {
        openReady(QStringLiteral("/rec/long.krec"));
        Gate gate;
        WavSave::setStepHookForTesting(gate.hook());
        saveAs(QStringLiteral("long.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(gate.held == 1, 10000);
        QTRY_VERIFY(m_console.visibleToasts().value(0).startsWith(QStringLiteral("Saving WAV… ")));

        // The toast takes the pointer; the keyboard still reaches the back button.
        const QPointer<Page> page = navigator()->currentPage();
        Keyboard::tabTo(find("back"));
        Hands::key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(gate.stopped, 10000);
        QTRY_VERIFY(m_console.visibleToasts().isEmpty());
        QCOMPARE(filesIn(m_chosen.path()), QStringList());
        // Once the page has gone its worker has ended, so a late report has been posted by now; it
        // would show its toast as the posted events are handled.
        QTRY_VERIFY(!page);
        QCoreApplication::sendPostedEvents();
        QVERIFY(m_console.visibleToasts().isEmpty());
    }

    // The disk fills mid-way: the operator is told why, and no file is left.
    void failedWriteSaysWhy()
    {
        openReady(QStringLiteral("/rec/speech.krec"));
        rlimit before = {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
        rlimit limit = before;
        // Only the soft limit is lowered, so it can be raised again afterwards. Over 100 blocks
        // need more than 320,000 bytes, so the write is sure to hit 100,000.
        limit.rlim_cur = 100'000;
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the page can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        saveAs(QStringLiteral("full.wav"));
        // The outcome is kept instead of checked here, because a failed check would return and
        // leave the limit on for the rest of the run.
        const bool told = QTest::qWaitFor([this] { return !m_console.visibleToasts().isEmpty(); }, 10000);
        ::setrlimit(RLIMIT_FSIZE, &before);
        // Restored after the limit, so no write can meet the low limit while the signal is deadly
        // again.
        std::signal(SIGXFSZ, previous);
        QVERIFY(told);
        // The part after the colon is the system's own text for exceeding the file size limit.
        QCOMPARE(m_console.visibleToasts(), QStringList{"Saving the WAV file failed: File too large"});
        QCOMPARE(filesIn(m_chosen.path()), QStringList());
    }

    // Before the audio is there, the link offers nothing, as the AMR link does.
    void nothingToSaveBeforeTheAudio()
    {
        REC_ITEM item;
        item.gid = 501;
        item.name = QStringLiteral("Patrol");
        item.dlurl = m_console.server.origin() + QStringLiteral("/rec/missing.krec");
        navigator()->open(QStringLiteral("/playback"), {}, QVariant::fromValue(item));
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(), QStringList{"Download audio data failed."},
                                  10000);
        m_console.waitForToastsToGo();
        Hands::click(find("saveWav"));
        QVERIFY(!saveDialog());
    }
};

QTEST_MAIN(TestRecordSave)
#include "tst_recordsave.moc"
