#pragma once

#include <QString>

#include <mosquitto.h>

// The functions of the MQTT client library (libmosquitto) that the MQTT
// connection calls. The library is not linked: it is loaded, and
// mosquitto_lib_init() called, the first time load() is called, that is,
// only when MQTT is switched on, so that a start without MQTT maps neither
// it nor the TLS libraries it pulls in. It then stays loaded for the rest of
// the process.
struct MosquittoLibrary {
    decltype(&mosquitto_lib_init) lib_init = nullptr;
    decltype(&mosquitto_strerror) strerror = nullptr;
    decltype(&mosquitto_new) create = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    decltype(&mosquitto_int_option) int_option = nullptr;
    decltype(&mosquitto_connect_callback_set) connect_callback_set = nullptr;
    decltype(&mosquitto_disconnect_callback_set) disconnect_callback_set = nullptr;
    decltype(&mosquitto_message_callback_set) message_callback_set = nullptr;
    decltype(&mosquitto_log_callback_set) log_callback_set = nullptr;
    decltype(&mosquitto_username_pw_set) username_pw_set = nullptr;
    decltype(&mosquitto_will_set) will_set = nullptr;
    decltype(&mosquitto_tls_set) tls_set = nullptr;
    decltype(&mosquitto_tls_insecure_set) tls_insecure_set = nullptr;
    decltype(&mosquitto_connect_async) connect_async = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_socket) socket = nullptr;
    decltype(&mosquitto_want_write) want_write = nullptr;
    decltype(&mosquitto_loop_read) loop_read = nullptr;
    decltype(&mosquitto_loop_write) loop_write = nullptr;
    decltype(&mosquitto_loop_misc) loop_misc = nullptr;
    decltype(&mosquitto_publish) publish = nullptr;
    decltype(&mosquitto_subscribe) subscribe = nullptr;

    // The library with every function resolved and initialised, or nullptr
    // when it cannot be loaded; `why` then says why (for the user and the
    // log). Call from the GUI thread.
    static const MosquittoLibrary *load(QString *why);
};
