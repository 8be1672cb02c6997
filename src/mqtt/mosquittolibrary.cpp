/*
 * Loads libmosquitto at run time and hands out one table of its functions for the whole process.
 * On the first call load() opens the library, resolveAll() fills the table through resolve(), and
 * only a complete table is initialised and returned. The outcome of that first call, good or bad,
 * is kept in function-local statics, so later calls just repeat it.
 */
#include "mqtt/mosquittolibrary.h"

#include <QLibrary>

namespace {

// Resolves one function; false, with its name in `missing`, when the library
// lacks it.
template <typename Function>
bool resolve(QLibrary &library, Function &function, const char *name, QString &missing)
{
    // The cast gives the untyped symbol the signature that the table took from mosquitto.h, so the
    // header and the loaded library must agree on it.
    function = reinterpret_cast<Function>(library.resolve(name));
    if (function == nullptr)
        missing = QString::fromLatin1(name);
    // A false ends the && chain in resolveAll(), so no later name overwrites `missing`.
    return function != nullptr;
}

// False, with the name of the first function the library lacks in
// `missing`, when it is not the library the connection needs.
bool resolveAll(QLibrary &library, MosquittoLibrary &mosquitto, QString &missing)
{
    // clang-format off
    return resolve(library, mosquitto.lib_init, "mosquitto_lib_init", missing)
        && resolve(library, mosquitto.strerror, "mosquitto_strerror", missing)
        && resolve(library, mosquitto.create, "mosquitto_new", missing)
        && resolve(library, mosquitto.destroy, "mosquitto_destroy", missing)
        && resolve(library, mosquitto.int_option, "mosquitto_int_option", missing)
        && resolve(library, mosquitto.connect_callback_set, "mosquitto_connect_callback_set", missing)
        && resolve(library, mosquitto.disconnect_callback_set, "mosquitto_disconnect_callback_set", missing)
        && resolve(library, mosquitto.message_callback_set, "mosquitto_message_callback_set", missing)
        && resolve(library, mosquitto.log_callback_set, "mosquitto_log_callback_set", missing)
        && resolve(library, mosquitto.username_pw_set, "mosquitto_username_pw_set", missing)
        && resolve(library, mosquitto.will_set, "mosquitto_will_set", missing)
        && resolve(library, mosquitto.tls_set, "mosquitto_tls_set", missing)
        && resolve(library, mosquitto.tls_insecure_set, "mosquitto_tls_insecure_set", missing)
        && resolve(library, mosquitto.connect_async, "mosquitto_connect_async", missing)
        && resolve(library, mosquitto.disconnect, "mosquitto_disconnect", missing)
        && resolve(library, mosquitto.socket, "mosquitto_socket", missing)
        && resolve(library, mosquitto.want_write, "mosquitto_want_write", missing)
        && resolve(library, mosquitto.loop_read, "mosquitto_loop_read", missing)
        && resolve(library, mosquitto.loop_write, "mosquitto_loop_write", missing)
        && resolve(library, mosquitto.loop_misc, "mosquitto_loop_misc", missing)
        && resolve(library, mosquitto.publish, "mosquitto_publish", missing)
        && resolve(library, mosquitto.subscribe, "mosquitto_subscribe", missing);
    // clang-format on
}

} // namespace

const MosquittoLibrary *MosquittoLibrary::load(QString *why)
{
    // Static, as the lambda below writes it without a capture and later calls still read it.
    static QString failure;
    // Runs once: a failed load is remembered as nullptr and is not tried again before the program
    // restarts.
    static const MosquittoLibrary *const loaded = []() -> const MosquittoLibrary * {
        // libmosquitto.so.1: the run-time name, which needs no development
        // package.
        QLibrary library(QStringLiteral("mosquitto"), 1);
        // Static because its address is returned. The function pointers in it stay usable after
        // `library` is destroyed, since QLibrary's destructor does not unload.
        static MosquittoLibrary mosquitto;
        if (!library.load()) {
            failure = QStringLiteral("The MQTT client library (libmosquitto) cannot be loaded: %1")
                          .arg(library.errorString());
            return nullptr;
        }
        QString missing;
        if (!resolveAll(library, mosquitto, missing)) {
            failure = QStringLiteral("The MQTT client library (libmosquitto) lacks a function: %1")
                          .arg(missing);
            return nullptr;
        }
        // Must come before other use of the library, so no caller gets the table earlier.
        mosquitto.lib_init();
        return &mosquitto;
    }();
    // The text is copied out on each failing call, not just the first; on success `why` is left as
    // it was.
    if (loaded == nullptr && why != nullptr)
        *why = failure;
    return loaded;
}
