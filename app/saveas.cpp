#include "saveas.h"

#include "background.h"
#include "common.h"

#include <QFileDialog>
#include <QSaveFile>

namespace SaveAs {

void ask(QWidget *page, QObject *receiver, const Offer &offer, std::function<void(const Choice &)> chosen)
{
    for (QFileDialog *open : page->findChildren<QFileDialog *>(offer.dialogName)) {
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    QStringList filters;
    for (const FileType &type : offer.types)
        filters.append(type.filter);
    auto *dialog = new QFileDialog(page);
    dialog->setObjectName(offer.dialogName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(filters);
    // A name typed without a suffix gets the chosen type's before the dialog asks about overwriting.
    dialog->setDefaultSuffix(offer.types.value(0).suffix);
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, offer, filters](const QString &filter) {
                         dialog->setDefaultSuffix(offer.types.value(filters.indexOf(filter)).suffix);
                     });
    // Not wherever the console happened to be started from.
    dialog->setDirectory(Common::saveFolder());
    // With a suffix, the dialog swaps it when another file type is chosen.
    dialog->selectFile(offer.fileName);
    QObject::connect(dialog, &QFileDialog::fileSelected, receiver,
                     [dialog, filters, chosen = std::move(chosen)](const QString &path) {
                         chosen({path, qMax<qsizetype>(0, filters.indexOf(dialog->selectedNameFilter()))});
                     });
    dialog->open();
}

void write(QObject *receiver, std::function<std::optional<QString>()> work, Done done)
{
    runInBackground<std::optional<QString>>(
        receiver, std::move(work),
        [done = std::move(done)](const std::optional<std::optional<QString>> &result) {
            done(result ? *result : QStringLiteral("not enough memory"));
        });
}

void writeBytes(QObject *receiver, const QString &path, const QByteArray &bytes, Done done)
{
    write(
        receiver,
        [path, bytes]() -> std::optional<QString> {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return file.errorString();
            return std::nullopt;
        },
        std::move(done));
}

} // namespace SaveAs
