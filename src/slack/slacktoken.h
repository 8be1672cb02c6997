#pragma once

#include <QString>

// Whether the text can be a Slack token: not empty, and printable ASCII only
// (no space, no control character), so that it is safe in an HTTP header.
// Slack's tokens hold letters, digits, "-" and, for rotating tokens, ".".
bool isWellFormedToken(const QString &token);
