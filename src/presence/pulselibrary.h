#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

// The functions of the sound server's client library (libpulse) that the
// microphone watcher calls. The library is not linked: it is loaded the
// first time load() is called, that is, only when call detection is on, and
// then stays loaded for the rest of the process (the library keeps threads
// and process-wide state that must not be unloaded under it).
struct PulseLibrary {
    decltype(&pa_threaded_mainloop_new) threaded_mainloop_new = nullptr;
    decltype(&pa_threaded_mainloop_free) threaded_mainloop_free = nullptr;
    decltype(&pa_threaded_mainloop_start) threaded_mainloop_start = nullptr;
    decltype(&pa_threaded_mainloop_stop) threaded_mainloop_stop = nullptr;
    decltype(&pa_threaded_mainloop_lock) threaded_mainloop_lock = nullptr;
    decltype(&pa_threaded_mainloop_unlock) threaded_mainloop_unlock = nullptr;
    decltype(&pa_threaded_mainloop_get_api) threaded_mainloop_get_api = nullptr;
    decltype(&pa_context_new) context_new = nullptr;
    decltype(&pa_context_unref) context_unref = nullptr;
    decltype(&pa_context_connect) context_connect = nullptr;
    decltype(&pa_context_disconnect) context_disconnect = nullptr;
    decltype(&pa_context_get_state) context_get_state = nullptr;
    decltype(&pa_context_errno) context_errno = nullptr;
    decltype(&pa_context_set_state_callback) context_set_state_callback = nullptr;
    decltype(&pa_context_set_subscribe_callback) context_set_subscribe_callback = nullptr;
    decltype(&pa_context_subscribe) context_subscribe = nullptr;
    decltype(&pa_context_get_source_info_list) context_get_source_info_list = nullptr;
    decltype(&pa_context_get_source_info_by_index) context_get_source_info_by_index = nullptr;
    decltype(&pa_context_get_source_output_info_list) context_get_source_output_info_list = nullptr;
    decltype(&pa_context_get_source_output_info) context_get_source_output_info = nullptr;
    decltype(&pa_operation_unref) operation_unref = nullptr;
    decltype(&pa_proplist_gets) proplist_gets = nullptr;
    decltype(&pa_strerror) strerror = nullptr;

    // The library with every function resolved, or nullptr when it cannot be
    // loaded (the reason is logged once). Call from the GUI thread.
    static const PulseLibrary *load();
};
