#pragma once

#include "browserstub.h"
#include "fakeslackserver.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// Client credentials in the forms the build accepts.
extern const QString testClientId;
extern const QString testClientSecret;

// What a Slack test starts from, set up while the fixture lives: the local
// HTTPS stand-in for Slack started with a certificate for localhost, whose
// test authority this process trusts from then on; the build-time
// configuration pointed at it, with the test client credentials and the
// fixture's cipher key; and a stand-in browser that records the pages the
// application opens.
class SlackFixture
{
public:
    explicit SlackFixture(quint64 cipherKey);

    // False when the server did not start; check it first.
    bool isValid() const { return started != nullptr; }
    FakeSlackServer &server() const { return *started; }
    quint64 cipherKey() const { return key; }

    // The state of a fresh start, for each test: the configuration pointed
    // at the server again; the server's requests, queued replies and counts,
    // and the browser's pages forgotten.
    void reset();
    // Points the configuration at another host ("host:port").
    void useHost(const QString &host, const QString &clientId = testClientId,
                 const QString &clientSecret = testClientSecret) const;

    // Stores the token in the settings file, enciphered with the fixture's
    // key as the application stores it.
    void storeToken(const QString &plain) const;
    // Stores this text as the token's value, as it is.
    static void storeTokenText(const QString &text);
    // The token in a fresh read of the settings file, deciphered; empty when
    // there is none or it does not decipher.
    QString storedToken() const;
    QString decipher(const QString &storedText) const;

    // The folder of the test certificate authority and the certificates it
    // signed (also an untrusted pair, "untrusted.pem" and "untrusted.key").
    static QString tlsDirectory();

    BrowserStub browser;

private:
    quint64 key;
    std::unique_ptr<FakeSlackServer> started;
};

// A loopback port on which nothing listens.
quint16 closedLoopbackPort();
