/*
 * Runs one WAV export at a time: save asks for the path, start launches the worker thread, and
 * finished joins it and reports the outcome. The worker shows no toast itself; it queues
 * showProgress and finished to this object's thread, so the running state and the path need no
 * lock.
 */
#include "wavsave.h"

#include "common.h"
#include "messages.h"
#include "saveas.h"
#include "toast.h"

#include <QDir>
#include <QWidget>

#include <system_error>

namespace {

// Five minutes of talk and longer take long enough to need a sign that work goes on.
constexpr qsizetype longFileBlocks = 1500;
// Long enough to outlast a step of the work; each report replaces it.
constexpr int progressToastSeconds = 60;

// One hook shared by all WavSave objects, made on first use and empty until set. The worker reads
// it without a lock, so set it while no export runs.
WavSave::StepHook &stepHook()
{
    static WavSave::StepHook hook;
    return hook;
}

} // namespace

WavSave::WavSave(QWidget *dialogParent) : m_dialogParent(dialogParent) {}

WavSave::~WavSave()
{
    // The export stops with the page, and its toast goes along.
    if (m_running && m_showsProgress)
        Toast::hide();
}

void WavSave::setStepHookForTesting(StepHook hook)
{
    stepHook() = std::move(hook);
}

QString WavSave::fileNameFor(const QString &group, const QString &date)
{
    // The suffix is added after the name has been cleaned, so the cleaning cannot alter it.
    return Common::suggestedFileName(group + u'-' + date) + QStringLiteral(".wav");
}

void WavSave::save(const Recording &recording, qsizetype firstBlock, qsizetype blockCount,
                   const QString &suggestedName)
{
    if (m_running || !m_dialogParent)
        return;
    // The recording's bytes are shared, not copied.
    SaveAs::ask(m_dialogParent, this,
                {QStringLiteral("saveWavDialog"),
                 {{QStringLiteral("WAV audio (*.wav)"), QStringLiteral("wav")}},
                 suggestedName},
                [this, recording, firstBlock, blockCount](const SaveAs::Choice &choice) {
                    start(recording, firstBlock, blockCount, choice.path);
                });
}

void WavSave::start(const Recording &recording, qsizetype firstBlock, qsizetype blockCount,
                    const QString &path)
{
    // Checked again because another export may have begun while the dialog was open.
    if (m_running)
        return;
    m_running = true;
    m_path = path;
    // Counts the blocks that really lie in the recording. Of 2000 blocks, asking for 5000 from
    // block 800 leaves 1200, too few for the progress toast. A negative start counts as 0.
    m_showsProgress =
        qMin(blockCount, recording.blockCount() - qMax<qsizetype>(firstBlock, 0)) >= longFileBlocks;
    if (m_showsProgress)
        showProgress(0);
    auto work = [this, recording, firstBlock, blockCount, path](std::stop_token stop) {
        WavExport::Options options;
        options.stop = stop;
        int percent = 0;
        options.progress = [this, &percent, stop](qsizetype done, qsizetype total) {
            const int now = int(done * 100 / total);
            // Only a new whole percent is queued: with a total of 1500, steps 15 to 29 all give 1
            // and cause one toast. It starts from 0 because start has already shown that.
            if (now != percent) {
                percent = now;
                QMetaObject::invokeMethod(
                    this, [this, now] { showProgress(now); }, Qt::QueuedConnection);
            }
            if (stepHook())
                stepHook()(done, total, stop);
        };
        const WavExport::Result result = WavExport::save(recording, firstBlock, blockCount, path, options);
        // Queued because finished joins this thread, and a thread cannot join itself.
        QMetaObject::invokeMethod(
            this, [this, result] { finished(result); }, Qt::QueuedConnection);
    };
    // The jthread constructor throws when no thread can be started; finished then runs directly
    // and clears the running state.
    try {
        m_worker = std::jthread(std::move(work));
    } catch (const std::system_error &error) {
        finished({WavExport::Result::failed, QString::fromLocal8Bit(error.what())});
    }
}

void WavSave::showProgress(int percent)
{
    // The worker reports percentages for short files too; they are dropped here.
    if (!m_running || !m_showsProgress)
        return;
    Toast::show(Messages::tr(QStringLiteral("wav_saving")) + QStringLiteral(" %1%").arg(percent),
                progressToastSeconds);
}

void WavSave::finished(const WavExport::Result &result)
{
    // The worker has only its return left.
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    m_showsProgress = false;
    switch (result.outcome) {
    case WavExport::Result::written:
        Toast::show(Messages::tr(QStringLiteral("wav_saved_to")).arg(QDir::toNativeSeparators(m_path)));
        break;
    case WavExport::Result::failed:
        Toast::show(Messages::tr(QStringLiteral("wav_failed")).arg(result.error));
        break;
    // No toast, as a stop is requested when this object goes.
    case WavExport::Result::cancelled:
        break;
    }
}
