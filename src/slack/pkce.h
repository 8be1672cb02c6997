#pragma once

#include <QString>

// The parts of a PKCE sign-in (RFC 7636) that are plain functions.

// length characters from the unreserved set (A-Z a-z 0-9 - . _ ~), drawn from
// the system's cryptographic source.
QString randomUnreservedText(int length);

// The S256 code challenge of a verifier: base64url of its SHA-256, without
// padding.
QString pkceChallenge(const QString &verifier);
