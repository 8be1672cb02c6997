#pragma once

#include <QString>

// What Slack accepts as a status: a text of at most 100 characters and an
// emoji code of the form ":name:" (letters, digits, "_", "-", "+", "'"), or
// no emoji at all.
constexpr int longestStatusText = 100;

// Characters as the user sees them (code points), not UTF-16 units.
bool fitsStatusText(const QString &text);
bool isEmojiCode(const QString &code);
