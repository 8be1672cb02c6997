/*
 * Turns each keyring request into a QtKeychain job and a QTimer that race to answer one reply.
 * read(), write() and remove() only pick the kind of job; start() builds it, and whichever of job
 * and timer fires first disarms the other, so the reply runs once. A job that loses the race keeps
 * running and is counted in abandonedJobs, and while that count is above zero new requests are
 * refused without reaching QtKeychain.
 */
#include "secrets/keyring.h"

#include <QTimer>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

#if QT_VERSION_MAJOR >= 6
#include <qt6keychain/keychain.h>
#else
#include <qt5keychain/keychain.h>
#endif

#include <memory>

Q_LOGGING_CATEGORY(lcKeyring, "nudora.keyring")

namespace {

// QtKeychain reports a session bus without a Secret Service (nothing to
// start one either) as any other error; the bus tells them apart.
bool noSecretService()
{
#ifdef Q_OS_LINUX
    // Without a session bus connection the interface is null, which counts as no service, since
    // there is no bus to ask.
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus == nullptr ||
           !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
#else
    return false;
#endif
}

KeyringResult resultOf(const QKeychain::Job &job)
{
    KeyringResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.outcome = KeyringOutcome::Done;
        // Only a read job carries text back; for the other jobs the cast gives null and secret
        // stays empty.
        if (const auto *read = qobject_cast<const QKeychain::ReadPasswordJob *>(&job))
            result.secret = read->textData();
        return result;
    case QKeychain::EntryNotFound:
        result.outcome = KeyringOutcome::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        result.outcome = KeyringOutcome::NoKeyring;
        break;
    default:
        result.outcome = noSecretService() ? KeyringOutcome::NoKeyring : KeyringOutcome::Failed;
        break;
    }
    result.error = job.errorString();
    return result;
}

} // namespace

Keyring::Keyring(const QString &serviceName, QObject *parent)
    : QObject(parent)
    , service(serviceName)
{}

void Keyring::setTimeout(std::chrono::milliseconds newTimeout)
{
    timeout = newTimeout;
}

void Keyring::read(const QString &key, Reply reply)
{
    start(JobKind::Read, key, QString(), std::move(reply));
}

void Keyring::write(const QString &key, const QString &secret, Reply reply)
{
    start(JobKind::Write, key, secret, std::move(reply));
}

void Keyring::remove(const QString &key, Reply reply)
{
    start(JobKind::Remove, key, QString(), std::move(reply));
}

void Keyring::start(JobKind kind, const QString &key, const QString &secret, Reply reply)
{
    // The refusal goes through the event loop with a zero timer, so the caller has control back
    // before reply runs. With this as the context, it is dropped if the Keyring is destroyed
    // first.
    if (abandonedJobs > 0) {
        QTimer::singleShot(0, this, [reply = std::move(reply)] {
            reply({KeyringOutcome::TimedOut, QString(),
                   QStringLiteral("the system keyring has not answered an earlier request")});
        });
        return;
    }

    // The job has no parent and deletes itself once finished: a keyring
    // back-end may still call into a job it was given after we gave up on
    // it, so the job must outlive any time-out and this object.
    QKeychain::Job *job = nullptr;
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case JobKind::Write: {
        auto *writeJob = new QKeychain::WritePasswordJob(service);
        writeJob->setTextData(secret);
        job = writeJob;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setKey(key);
    // With the fallback off, QtKeychain reports an error when it has no back-end, instead of
    // storing the secret in plain text.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Both lambdas below share this one Reply, as either of them may be the one to call it.
    auto answer = std::make_shared<Reply>(std::move(reply));
    const QMetaObject::Connection finished =
        connect(job, &QKeychain::Job::finished, this, [timer, answer](QKeychain::Job *done) {
            timer->stop();
            timer->deleteLater();
            (*answer)(resultOf(*done));
        });
    // The first connection is cut before the job is counted as abandoned, so a late finish only
    // lowers the count and cannot run the reply a second time.
    connect(timer, &QTimer::timeout, this, [this, job, timer, finished, answer] {
        disconnect(finished);
        timer->deleteLater();
        ++abandonedJobs;
        // If two jobs started together both time out, the count is 2: the first late finish lowers
        // it to 1 silently, the second to 0 and emits answersAgain().
        connect(job, &QKeychain::Job::finished, this, [this] {
            if (--abandonedJobs == 0)
                emit answersAgain();
        });
        qCWarning(lcKeyring) << "the system keyring did not answer within" << timeout.count()
                             << "ms";
        (*answer)({KeyringOutcome::TimedOut, QString(),
                   QStringLiteral("the system keyring did not answer")});
    });
    // Started before the job, so the timer is already running when finished arrives to stop it.
    timer->start(timeout);
    job->start();
}
