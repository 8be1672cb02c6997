#pragma once

#include "fakeslackserver.h"

#include <QString>

#include <memory>

// Client credentials in the forms the build accepts.
extern const QString testClientId;
extern const QString testClientSecret;

// The folder of the test certificate authority and the certificates it signed.
QString testTlsDirectory();

// Points the application's build-time configuration at host, with the test
// credentials (or the given ones) and the cipher key.
void useSlackHost(const QString &host, quint64 cipherKey, const QString &clientId = testClientId,
                  const QString &clientSecret = testClientSecret);

// A started test Slack server with a certificate for localhost, whose
// authority this process trusts from now on; null if either step failed.
std::unique_ptr<FakeSlackServer> startTrustedSlackServer();
