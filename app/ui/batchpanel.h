#pragma once

#include <QPointer>
#include <QWidget>

#include "batchrun.h"

class MyButton;
class QLabel;
class QPlainTextEdit;

// The line a page shows while a BatchRun goes through its selection ("Restart: 3 of 30" and a
// Stop button), and once it ends what each item came to, with Copy (tab-separated) and Close.
class BatchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit BatchPanel(QWidget *parent = nullptr);

    // Follows the run from now on; what is the command's name on the progress line.
    void follow(BatchRun *run, const QString &what);
    BatchRun *run() const { return m_run; }
    bool isRunning() const;
    // What the results box shows, one line per item.
    QString resultsText() const;

Q_SIGNALS:
    void closed();

private:
    void _showProgress();
    void _showResults();

    QPointer<BatchRun> m_run;
    QString m_what;
    QLabel *m_line;
    MyButton *m_stop;
    MyButton *m_copy;
    MyButton *m_close;
    QPlainTextEdit *m_results;
};
