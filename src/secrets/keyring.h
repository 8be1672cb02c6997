#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// nudora.keyring: where the Slack credentials are kept, and keyring failures.
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)

// What a keyring job came to.
enum class KeyringOutcome {
    Done,      // read, written or deleted
    NotFound,  // no entry under the key
    NoKeyring, // no keyring service to ask (no Secret Service on the bus)
    TimedOut,  // the keyring did not answer in time (e.g. locked, nobody unlocks it)
    Failed,    // the keyring answered with an error (e.g. access denied)
};

struct KeyringResult {
    KeyringOutcome outcome = KeyringOutcome::Failed;
    // The secret read; empty for the other jobs and for every failure.
    QString secret;
    // What went wrong, for the user and the log; never holds the secret.
    QString error;
};

// The system keyring (QtKeychain: the Secret Service on Linux, the Credential
// Manager on Windows), entries under one service name. Every job is
// asynchronous and answers exactly once, never before the call returns,
// through its reply, called while the Keyring lives.
//
// Every job has a time-out: a keyring that does not answer in time (a locked
// keyring with nobody to unlock it never does) ends the job as TimedOut. The
// keyring runs its jobs one after another, so while an abandoned job has not
// finished, every later job ends at once as TimedOut instead of queueing
// behind it.
class Keyring : public QObject
{
    Q_OBJECT

public:
    using Reply = std::function<void(const KeyringResult &result)>;

    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    explicit Keyring(const QString &service, QObject *parent = nullptr);

    void setTimeout(std::chrono::milliseconds timeout);

    void read(const QString &key, Reply reply);
    void write(const QString &key, const QString &secret, Reply reply);
    void remove(const QString &key, Reply reply);

    // Whether a job given up on has not finished yet; later jobs then end at
    // once as TimedOut.
    bool isStuck() const { return abandonedJobs > 0; }

signals:
    // The last job given up on has finished after all: the keyring answers
    // again.
    void answersAgain();

private:
    enum class JobKind { Read, Write, Remove };
    void start(JobKind kind, const QString &key, const QString &secret, Reply reply);

    QString service;
    std::chrono::milliseconds timeout = defaultTimeout;
    // Jobs given up on that have not finished yet.
    int abandonedJobs = 0;
};
