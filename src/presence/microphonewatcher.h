#pragma once

#include "presence/callsource.h"

#include <chrono>
#include <memory>

// Tells whether another program records from a microphone, from the sound
// server's events (PulseAudio, or PipeWire through pipewire-pulse), never by
// polling. The client library is loaded by the first start().
//
// A recording counts (a source output that is a call) unless:
//  - its source is the monitor of an output (monitor_of_sink is set),
//  - it is a level meter: a stream opened with PA_STREAM_PEAK_DETECT, as
//    volume controls open them; PulseAudio reports its resample method as
//    "peaks", pipewire-pulse its property "resample.peaks" as "true",
//  - it is corked (paused: it records nothing), or
//  - it belongs to this process (application.process.id).
//
// The connection runs in the library's own thread; what it decides reaches
// this object through queued calls. When the server goes away (or is not
// there at start), the microphone counts as not in use and a new connection
// is tried every reconnectDelay until one succeeds; nothing else wakes
// the idle watcher. The library never starts a server of its own.
class MicrophoneWatcher : public CallSource
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultReconnectDelay = std::chrono::minutes(1);

    explicit MicrophoneWatcher(std::chrono::milliseconds delay = defaultReconnectDelay,
                               QObject *parent = nullptr);
    ~MicrophoneWatcher() override;

    void start() override;
    void stop() override;

    // True while connected to a sound server (its events are being read).
    bool isConnected() const { return connected; }

signals:
    void connectedChanged(bool connected);

private:
    struct Connection;
    void noteState(bool serverConnected, bool used);

    const std::chrono::milliseconds reconnectDelay;
    std::unique_ptr<Connection> connection;
    bool connected = false;
};
