#pragma once

#include <QByteArray>
#include <QString>

// The request a browser sends to the loopback redirect of a sign-in, read
// from the head of an HTTP request (everything before the blank line).
struct LoopbackRequest {
    // The head starts with a request line "GET <target> HTTP/1.x" whose
    // target is an absolute path with an optional query.
    bool valid = false;
    // The path, percent-encoding kept as sent (e.g. "/callback").
    QByteArray path;
    // The first value of each parameter of the query, decoded (UTF-8, "+" as
    // a space); empty when absent.
    QString code;
    QString state;
    QString error;
};

// Reads the request line of head; the header lines after it are ignored.
LoopbackRequest parseLoopbackRequest(const QByteArray &head);
