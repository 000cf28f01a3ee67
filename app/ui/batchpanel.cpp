/*
 * Shows one batch run at a time in a panel that switches between two states. follow() binds it to
 * a run and puts it in the running state, with Stop visible; the run's progressed signal rewrites
 * the line, and finished swaps Stop for the results box, Copy and Close. The panel keeps only a
 * guarded pointer to the run, so the handlers that read it test it first.
 */
#include "batchpanel.h"

#include "batchrun.h"
#include "common.h"
#include "messages.h"
#include "toast.h"
#include "ui/labels.h"
#include "ui/mybutton.h"
#include "ui/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

BatchPanel::BatchPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("batchPanel"));
    m_line = plainLabel(QString(), 14, Palette::darkText, this);
    m_line->setObjectName(QStringLiteral("batchLine"));
    m_line->setWordWrap(true);
    MyButtonOptions look;
    look.padding = {12, 4, 12, 4};
    // The three buttons start without text; follow() fills it in for each run, in the language of
    // that moment. Pressing Stop changes nothing in the panel itself: the buttons switch only when
    // the run emits finished.
    m_stop = new MyButton(
        QString(),
        [this] {
            if (m_run)
                m_run->stop();
        },
        look, this);
    m_stop->setObjectName(QStringLiteral("batchStop"));
    // The report is asked of the run at the click, not taken from the box, so once the run is
    // deleted Copy does nothing although the box still shows its lines.
    m_copy = new MyButton(
        QString(),
        [this] {
            if (m_run)
                Common::setClipboardData(m_run->report());
        },
        look, this);
    m_copy->setObjectName(QStringLiteral("batchCopy"));
    // Hides before emitting, so a slot on closed() already finds the panel hidden. The run pointer
    // is kept.
    m_close = new MyButton(
        QString(),
        [this] {
            hide();
            Q_EMIT closed();
        },
        look, this);
    m_close->setObjectName(QStringLiteral("batchClose"));
    m_results = new QPlainTextEdit(this);
    m_results->setObjectName(QStringLiteral("batchResults"));
    m_results->setReadOnly(true);
    // A long item scrolls sideways instead of wrapping over several rows.
    m_results->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_results->setMaximumHeight(140);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_line, 1);
    row->addWidget(m_stop);
    row->addWidget(m_copy);
    row->addWidget(m_close);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(6);
    column->addLayout(row);
    column->addWidget(m_results);
    hide();
}

void BatchPanel::follow(BatchRun *run, const QString &what)
{
    m_run = run;
    m_what = what;
    m_stop->setText(Messages::tr(QStringLiteral("batch_stop")));
    m_copy->setText(Messages::tr(QStringLiteral("batch_copy")));
    m_close->setText(Messages::tr(QStringLiteral("batch_close")));
    connect(run, &BatchRun::progressed, this, [this] { _showProgress(); });
    connect(run, &BatchRun::finished, this, [this] { _showResults(); });
    m_results->clear();
    m_results->hide();
    m_copy->hide();
    m_close->hide();
    m_stop->show();
    // Writes the line at once; otherwise the text of the previous run would stand there until the
    // first progressed signal.
    _showProgress();
    show();
}

bool BatchPanel::isRunning() const
{
    return m_run && m_run->isRunning();
}

QString BatchPanel::resultsText() const
{
    return m_results->toPlainText();
}

void BatchPanel::_showProgress()
{
    if (!m_run)
        return;
    m_line->setText(
        m_what + QStringLiteral(": ") +
        Messages::tr(QStringLiteral("batch_progress")).arg(m_run->answered()).arg(m_run->total()));
}

void BatchPanel::_showResults()
{
    if (!m_run)
        return;
    // The page goes with the sign-in; the toast stays over the login page to say how far it got.
    if (m_run->signInEnded())
        Toast::show(Messages::tr(QStringLiteral("batch_relogin"))
                        .arg(m_run->answered())
                        .arg(m_run->total())
                        .arg(m_run->count(BatchRun::Outcome::NotSent)),
                    6);
    // Each arg() fills the lowest marker left: %1 the command, %2 done, %3 failed, %4 not sent. A
    // translation may reorder the markers but must keep these numbers.
    m_line->setText(Messages::tr(QStringLiteral("batch_summary"))
                        .arg(m_what)
                        .arg(m_run->count(BatchRun::Outcome::Done))
                        .arg(m_run->count(BatchRun::Outcome::Failed))
                        .arg(m_run->count(BatchRun::Outcome::NotSent)));
    QStringList lines;
    for (const BatchRun::Item &item : m_run->items()) {
        // Name, detail and outcome are set apart by two spaces, and a colon with the message
        // follows only when there is one.
        QString line = item.name + QStringLiteral("  ") + item.detail + QStringLiteral("  ") +
                       BatchRun::outcomeText(item.outcome);
        if (!item.msg.isEmpty())
            line += QStringLiteral(": ") + item.msg;
        lines.append(line);
    }
    m_results->setPlainText(lines.join(u'\n'));
    m_stop->hide();
    m_results->show();
    m_copy->show();
    m_close->show();
}
