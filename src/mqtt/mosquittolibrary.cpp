#include "mqtt/mosquittolibrary.h"

#include <QLibrary>

namespace {

// Resolves one function; false when the library lacks it.
template <typename Function> bool resolve(QLibrary &library, Function &function, const char *name)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

bool resolveAll(QLibrary &library, MosquittoLibrary &mosquitto)
{
    // clang-format off
    return resolve(library, mosquitto.lib_init, "mosquitto_lib_init")
        && resolve(library, mosquitto.strerror, "mosquitto_strerror")
        && resolve(library, mosquitto.create, "mosquitto_new")
        && resolve(library, mosquitto.destroy, "mosquitto_destroy")
        && resolve(library, mosquitto.int_option, "mosquitto_int_option")
        && resolve(library, mosquitto.connect_callback_set, "mosquitto_connect_callback_set")
        && resolve(library, mosquitto.disconnect_callback_set, "mosquitto_disconnect_callback_set")
        && resolve(library, mosquitto.message_callback_set, "mosquitto_message_callback_set")
        && resolve(library, mosquitto.log_callback_set, "mosquitto_log_callback_set")
        && resolve(library, mosquitto.username_pw_set, "mosquitto_username_pw_set")
        && resolve(library, mosquitto.will_set, "mosquitto_will_set")
        && resolve(library, mosquitto.tls_set, "mosquitto_tls_set")
        && resolve(library, mosquitto.tls_insecure_set, "mosquitto_tls_insecure_set")
        && resolve(library, mosquitto.connect_async, "mosquitto_connect_async")
        && resolve(library, mosquitto.disconnect, "mosquitto_disconnect")
        && resolve(library, mosquitto.socket, "mosquitto_socket")
        && resolve(library, mosquitto.want_write, "mosquitto_want_write")
        && resolve(library, mosquitto.loop_read, "mosquitto_loop_read")
        && resolve(library, mosquitto.loop_write, "mosquitto_loop_write")
        && resolve(library, mosquitto.loop_misc, "mosquitto_loop_misc")
        && resolve(library, mosquitto.publish, "mosquitto_publish")
        && resolve(library, mosquitto.subscribe, "mosquitto_subscribe");
    // clang-format on
}

} // namespace

const MosquittoLibrary *MosquittoLibrary::load(QString *why)
{
    static QString failure;
    static const MosquittoLibrary *const loaded = []() -> const MosquittoLibrary * {
        // libmosquitto.so.1: the run-time name, which needs no development
        // package.
        QLibrary library(QStringLiteral("mosquitto"), 1);
        static MosquittoLibrary mosquitto;
        if (!library.load()) {
            failure = QStringLiteral("The MQTT client library (libmosquitto) cannot be loaded: %1")
                          .arg(library.errorString());
            return nullptr;
        }
        if (!resolveAll(library, mosquitto)) {
            failure = QStringLiteral("The MQTT client library (libmosquitto) lacks a function: %1")
                          .arg(library.errorString());
            return nullptr;
        }
        mosquitto.lib_init();
        return &mosquitto;
    }();
    if (loaded == nullptr && why != nullptr)
        *why = failure;
    return loaded;
}
