#pragma once

#include <QString>
#include <QVariant>

// A secret kept in settings.ini when no system keyring takes it: enciphered
// with the build's cipher key in TokenCipher's text form, which every version
// of the program has written and read. Never kept in plain text.

// The value to store for secret.
QVariant encipheredSecret(const QString &secret);
// The secret a stored value holds; empty when the value is absent or empty or
// does not decipher.
QString decipheredSecret(const QVariant &stored);
