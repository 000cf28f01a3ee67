#include "credentialstore.h"

#include <QObject>

#include <qt6keychain/keychain.h>

namespace {

// Jobs get no Qt parent: the store library calls back into a running job, so a job must outlive
// the receiver that asked for it. It deletes itself once finished.
template <typename Job, typename Finished>
void start(Job *job, const QString &account, QObject *receiver, Finished finished)
{
    Q_ASSERT(receiver);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(
        job, &QKeychain::Job::finished, receiver,
        [finished = std::move(finished)](QKeychain::Job *done) { finished(*static_cast<Job *>(done)); });
    job->start();
}

} // namespace

CredentialStore::CredentialStore(QString service) : m_service(std::move(service)) {}

void CredentialStore::read(const QString &account, QObject *receiver,
                           std::function<void(const std::optional<QString> &)> done) const
{
    start(new QKeychain::ReadPasswordJob(m_service), account, receiver,
          [done = std::move(done)](const QKeychain::ReadPasswordJob &job) {
              if (!done)
                  return;
              if (job.error() == QKeychain::NoError)
                  done(job.textData());
              else
                  done(std::nullopt);
          });
}

void CredentialStore::write(const QString &account, const QString &secret, QObject *receiver,
                            std::function<void(bool)> done) const
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(secret);
    start(job, account, receiver, [done = std::move(done)](const QKeychain::WritePasswordJob &finished) {
        if (done)
            done(finished.error() == QKeychain::NoError);
    });
}

void CredentialStore::remove(const QString &account, QObject *receiver, std::function<void(bool)> done) const
{
    start(new QKeychain::DeletePasswordJob(m_service), account, receiver,
          [done = std::move(done)](const QKeychain::DeletePasswordJob &job) {
              if (done)
                  done(job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
          });
}
