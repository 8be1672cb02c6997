#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <chrono>

// A second start's end of the channel: sends one request to the running
// instance and waits for its reply. Blocking; needs an application object
// (QCoreApplication is enough) on the calling thread.
struct InstanceClientResult {
    enum class Outcome {
        Replied,    // `reply` holds the instance's answer
        NoInstance, // nobody listens under the name (not running, or not yet)
        NoReply,    // connected, but no well-formed reply arrived in time
    };
    Outcome outcome = Outcome::NoInstance;
    InstanceReply reply;
};

InstanceClientResult sendInstanceRequest(const QString &serverName, const InstanceRequest &request,
                                         std::chrono::milliseconds timeout);
