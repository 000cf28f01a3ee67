#pragma once

#include "recording.h"
#include "wavexport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <stop_token>
#include <thread>

class QWidget;

// Saving a recording as a WAV file: the system's save dialog for the path, then the decoding and
// writing on a worker thread, a progress toast while a long file is written and a toast at the end.
// The page state owns it; when it goes mid-way, the export stops and no file appears.
class WavSave : public QObject
{
public:
    explicit WavSave(QWidget *dialogParent);
    // Stops a running export and waits for it, a few milliseconds.
    ~WavSave() override;

    // Asks where to save blocks [firstBlock, firstBlock + blockCount) of the recording, offering
    // the name. Nothing while an export runs; an open dialog comes to the front.
    void save(const Recording &recording, qsizetype firstBlock, qsizetype blockCount,
              const QString &suggestedName);
    bool isRunning() const { return m_running; }

    // "<group>-<date>.wav", without the characters a file name cannot hold.
    static QString fileNameFor(const QString &group, const QString &date);

    // Runs on the worker after each step: a test holds the export there to see it mid-way. The
    // stop token tells that the page has gone.
    using StepHook = std::function<void(qsizetype done, qsizetype total, std::stop_token stop)>;
    static void setStepHookForTesting(StepHook hook);

private:
    void start(const Recording &recording, qsizetype firstBlock, qsizetype blockCount, const QString &path);
    void showProgress(int percent);
    void finished(const WavExport::Result &result);

    QPointer<QWidget> m_dialogParent;
    bool m_running = false;
    bool m_showsProgress = false;
    // Where the running export writes; the toast at its end names it.
    QString m_path;
    // Last: it stops and joins before anything it reports to goes.
    std::jthread m_worker;
};
