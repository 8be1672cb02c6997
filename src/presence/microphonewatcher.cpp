/*
 * Follows the recordings at the sound server and reports whether one of them counts as a call.
 * start() loads the client library and creates a Connection, whose callbacks keep a table of
 * sources and a set of counted recordings in the library's thread. When the outcome changes,
 * publish() queues it to the GUI thread, where noteState() updates the watcher. Losing the server
 * empties both and sets a timer that makes a new context. stop() destroys the Connection, which
 * ends the thread before it frees what the thread used.
 */
#include "presence/microphonewatcher.h"

#include "presence/presencelog.h"
#include "presence/pulselibrary.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <sys/time.h>

#include <map>
#include <set>

namespace {

bool sameText(const char *text, const char *expected)
{
    // A property that is not set comes as a null pointer and so equals no text.
    return text && qstrcmp(text, expected) == 0;
}

} // namespace

// Everything below runs in the library's thread, with its lock held, except
// the constructor, connect() before the thread starts, and the destructor
// after it has stopped. Its results reach the watcher only through relay: a
// QObject in the GUI thread whose destruction drops every result still queued.
struct MicrophoneWatcher::Connection {
    // Members are initialized in the order of their declaration: pulse has to precede mainloop,
    // and mainloop has to precede api. If the loop cannot be created, api stays null as well and
    // run() returns false.
    Connection(const PulseLibrary &library, MicrophoneWatcher &owner,
               std::chrono::milliseconds delay)
        : pulse(library)
        , watcher(owner)
        , reconnectDelay(delay)
        , ownPid(QByteArray::number(QCoreApplication::applicationPid()))
        , mainloop(pulse.threaded_mainloop_new())
        , api(mainloop ? pulse.threaded_mainloop_get_api(mainloop) : nullptr)
    {}

    ~Connection()
    {
        if (!mainloop)
            return;
        // Stopping comes first: it waits for the thread to end, so no callback runs beside the
        // steps below and they need no lock. It must not be called from the library's thread or
        // with the loop's lock held.
        pulse.threaded_mainloop_stop(mainloop);
        // The context and the timer both live on the loop's api, so they go before the loop.
        dropContext();
        if (retry)
            api->time_free(retry);
        pulse.threaded_mainloop_free(mainloop);
    }

    bool run()
    {
        if (!mainloop)
            return false;
        // An attempt that fails at once only sets the retry timer, so the thread is started all
        // the same: without it the timer would never fire.
        connect();
        return pulse.threaded_mainloop_start(mainloop) >= 0;
    }

    void connect()
    {
        context = pulse.context_new(api, "Nudora");
        if (!context) {
            scheduleReconnect();
            return;
        }
        // Set before connecting, so that no change of state is missed.
        pulse.context_set_state_callback(context, &Connection::onState, this);
        pulse.context_set_subscribe_callback(context, &Connection::onEvent, this);
        // Without a server this may fail at once, through onState or here.
        if (pulse.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            lose();
    }

    // Stops reading the context; it is freed here, never inside its callbacks.
    void dropContext()
    {
        if (!context)
            return;
        // Cleared first, because disconnecting changes the context's state: onState() would call
        // lose() and schedule a new try for a connection that is being given up.
        pulse.context_set_state_callback(context, nullptr, nullptr);
        pulse.context_set_subscribe_callback(context, nullptr, nullptr);
        pulse.context_disconnect(context);
        pulse.context_unref(context);
        context = nullptr;
    }

    // The server is gone or never answered: no recordings, a new try later.
    void lose()
    {
        // Only the first failure is logged, as lost stays set until ready() clears it. An hour
        // without a server, tried every minute, gives one line and not sixty.
        if (context && !lost) {
            qCInfo(lcPresence).noquote()
                << "No sound server; microphones are watched again when it comes back:"
                << pulse.strerror(pulse.context_errno(context));
        }
        lost = true;
        // Indexes belong to the server that is gone. Kept, they would count recordings that no
        // longer exist or mistake a new server's sources for old ones.
        realSources.clear();
        calls.clear();
        serverConnected = false;
        publish();
        // The dead context stays for now, since this may run inside its own callback; onRetry()
        // drops it.
        scheduleReconnect();
    }

    void scheduleReconnect()
    {
        // One failure can arrive twice, through onState() and through the result of
        // context_connect; the timer already set serves both.
        if (retry)
            return;
        timeval when{};
        gettimeofday(&when, nullptr);
        // The timer takes an absolute time whose tv_usec has to stay below one million. With a
        // delay of 60000 ms and a tv_usec of 250000, micros is 60250000: 60 seconds are added and
        // 250000 remains.
        const long long micros = when.tv_usec + std::chrono::microseconds(reconnectDelay).count();
        when.tv_sec += static_cast<time_t>(micros / 1000000);
        when.tv_usec = static_cast<suseconds_t>(micros % 1000000);
        retry = api->time_new(api, &when, &Connection::onRetry, this);
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *data)
    {
        auto *self = static_cast<Connection *>(data);
        api->time_free(event);
        // Cleared before connect(), or another failure there would take the freed timer for a
        // pending one and schedule no further try.
        self->retry = nullptr;
        self->dropContext();
        self->connect();
    }

    static void onState(pa_context *context, void *data)
    {
        auto *self = static_cast<Connection *>(data);
        switch (self->pulse.context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->ready();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->lose();
            break;
        // The steps between connecting and ready need no action.
        default:
            break;
        }
    }

    void ready()
    {
        // False when the very first attempt succeeds, so only a return of the server is logged.
        if (lost)
            qCInfo(lcPresence) << "Connected to the sound server; microphones are watched.";
        lost = false;
        // Not published here: publish() runs when an answer about recordings ends, so the watcher
        // normally learns of the connection and the current use together.
        serverConnected = true;
        // The subscription is requested ahead of both lists, so that a recording that starts while
        // they are read is announced by an event.
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                              PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
        // The server answers in order: the sources are known before the
        // recordings from them are judged.
        release(pulse.context_subscribe(context, mask, nullptr, nullptr));
        release(pulse.context_get_source_info_list(context, &Connection::onSource, this));
        release(pulse.context_get_source_output_info_list(context, &Connection::onOutput, this));
    }

    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index,
                        void *data)
    {
        auto *self = static_cast<Connection *>(data);
        // type packs two values: what kind of object changed, and whether it is new, changed or
        // removed.
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed =
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        const PulseLibrary &pulse = self->pulse;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            // An event carries only the index, so new and changed objects are both asked for, and
            // the answer overwrites what was known. A removed one can no longer be asked for and
            // is simply erased.
            if (removed)
                self->realSources.erase(index);
            else
                self->release(pulse.context_get_source_info_by_index(context, index,
                                                                     &Connection::onSource, self));
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
            if (removed) {
                self->calls.erase(index);
                self->publish();
            } else {
                self->release(pulse.context_get_source_output_info(context, index,
                                                                   &Connection::onOutput, self));
            }
        }
    }

    static void onSource(pa_context *, const pa_source_info *info, int, void *data)
    {
        // The call that ends a list, or reports a failure, has no entry. A source with
        // PA_INVALID_INDEX monitors no output and is stored as true; one that monitors output 3 is
        // stored as false.
        if (info)
            static_cast<Connection *>(data)->realSources[info->index] =
                info->monitor_of_sink == PA_INVALID_INDEX;
    }

    static void onOutput(pa_context *, const pa_source_output_info *info, int end, void *data)
    {
        auto *self = static_cast<Connection *>(data);
        if (info) {
            // Judged anew with each answer: a recording that is paused leaves the set and one that
            // resumes comes back.
            if (self->isCall(*info))
                self->calls.insert(info->index);
            else
                self->calls.erase(info->index);
        }
        // Every answer ends with a call without an entry (end > 0, or < 0
        // when the recording went away meanwhile).
        if (end != 0)
            self->publish();
    }

    bool isCall(const pa_source_output_info &info) const
    {
        // A source that is not in the table is taken for a real one, so its recording counts.
        const auto source = realSources.find(info.source);
        if (source != realSources.end() && !source->second)
            return false;
        if (sameText(info.resample_method, "peaks") ||
            sameText(pulse.proplist_gets(info.proplist, "resample.peaks"), "true"))
            return false;
        if (info.corked)
            return false;
        // The property is text, hence the comparison with the process id as text. A recording that
        // does not give its process counts.
        return !sameText(pulse.proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID),
                         ownPid.constData());
    }

    void release(pa_operation *operation)
    {
        // Null means that the request was not sent. Otherwise only our reference is dropped; the
        // request goes on and still calls back.
        if (operation)
            pulse.operation_unref(operation);
    }

    // Hands the state to the watcher if it changed since the last time.
    void publish()
    {
        // The set shrinks to one flag: going from two recordings to one queues nothing.
        const bool used = !calls.empty();
        if (used == publishedUse && serverConnected == publishedConnected)
            return;
        publishedUse = used;
        publishedConnected = serverConnected;
        // The lambda runs later in another thread, so it takes copies of the values instead of
        // reading the Connection's fields.
        MicrophoneWatcher *target = &watcher;
        QMetaObject::invokeMethod(
            &relay, [target, used, c = serverConnected] { target->noteState(c, used); },
            Qt::QueuedConnection);
    }

    const PulseLibrary &pulse;
    MicrophoneWatcher &watcher;
    const std::chrono::milliseconds reconnectDelay;
    const QByteArray ownPid;
    QObject relay;
    pa_threaded_mainloop *const mainloop;
    pa_mainloop_api *const api;
    pa_context *context = nullptr;
    pa_time_event *retry = nullptr;
    // Known sources: true for a real one, false for the monitor of an output.
    std::map<uint32_t, bool> realSources;
    // The source outputs that count as a call.
    std::set<uint32_t> calls;
    bool serverConnected = false;
    bool lost = false;
    bool publishedUse = false;
    bool publishedConnected = false;
};

MicrophoneWatcher::MicrophoneWatcher(std::chrono::milliseconds delay, QObject *parent)
    : CallSource(parent)
    , reconnectDelay(delay)
{}

// Defined here because unique_ptr needs the complete Connection to delete it.
MicrophoneWatcher::~MicrophoneWatcher() = default;

void MicrophoneWatcher::start()
{
    if (connection)
        return;
    const PulseLibrary *pulse = PulseLibrary::load();
    if (!pulse)
        return;
    connection = std::make_unique<Connection>(*pulse, *this, reconnectDelay);
    if (!connection->run()) {
        qCWarning(lcPresence) << "Cannot start the sound server's event loop; microphones are"
                                 " not watched.";
        // Removed, so that a later start() tries again instead of finding a connection that does
        // not run.
        connection.reset();
    }
}

void MicrophoneWatcher::stop()
{
    // Goes first: results still queued are dropped with it, so none can set the microphone in use
    // again after the next line.
    connection.reset();
    noteState(false, false);
}

void MicrophoneWatcher::noteState(bool serverConnected, bool used)
{
    if (serverConnected != connected) {
        connected = serverConnected;
        emit connectedChanged(connected);
    }
    setInUse(used);
}
