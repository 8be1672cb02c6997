#pragma once

#include <QString>

// Text that comes from outside Nudora (a network reply, a browser callback, an
// MQTT payload) before it reaches a log line or a label.

// The text for a log line: control characters (line breaks included) written
// as \n, \r, \t or \xNN, so one piece of outside text is always one line, cut
// to `maxLength` characters with "…" after a cut.
QString loggableText(const QString &text, int maxLength = 200);

// The text for a label shown as plain text (Qt::PlainText): control
// characters but the line break removed, cut to `maxLength` characters.
QString displayableText(const QString &text, int maxLength = 300);
