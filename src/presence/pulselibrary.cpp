/*
 * Loads the PulseAudio client library at run time and fills a table of function pointers from it,
 * so that the program also starts where the library is not installed. The first load() does the
 * work, and later calls get the same result, a table or null. One missing function is enough for
 * null, so callers need not check single pointers.
 */
#include "presence/pulselibrary.h"

#include "presence/presencelog.h"

#include <QLibrary>

namespace {

// Resolves one function; false when the library lacks it.
template <typename Function> bool resolve(QLibrary &library, Function &function, const char *name)
{
    // The cast gives the untyped address the type of the field, so name has to be the function
    // that the field is declared from; the compiler cannot check this.
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

// Stops at the first missing function and leaves the fields after it null. A function added to
// PulseLibrary needs a line here too, or its pointer stays null although load() succeeds.
bool resolveAll(QLibrary &library, PulseLibrary &pulse)
{
    // clang-format off
    return resolve(library, pulse.threaded_mainloop_new, "pa_threaded_mainloop_new")
        && resolve(library, pulse.threaded_mainloop_free, "pa_threaded_mainloop_free")
        && resolve(library, pulse.threaded_mainloop_start, "pa_threaded_mainloop_start")
        && resolve(library, pulse.threaded_mainloop_stop, "pa_threaded_mainloop_stop")
        && resolve(library, pulse.threaded_mainloop_lock, "pa_threaded_mainloop_lock")
        && resolve(library, pulse.threaded_mainloop_unlock, "pa_threaded_mainloop_unlock")
        && resolve(library, pulse.threaded_mainloop_get_api, "pa_threaded_mainloop_get_api")
        && resolve(library, pulse.context_new, "pa_context_new")
        && resolve(library, pulse.context_unref, "pa_context_unref")
        && resolve(library, pulse.context_connect, "pa_context_connect")
        && resolve(library, pulse.context_disconnect, "pa_context_disconnect")
        && resolve(library, pulse.context_get_state, "pa_context_get_state")
        && resolve(library, pulse.context_errno, "pa_context_errno")
        && resolve(library, pulse.context_set_state_callback, "pa_context_set_state_callback")
        && resolve(library, pulse.context_set_subscribe_callback, "pa_context_set_subscribe_callback")
        && resolve(library, pulse.context_subscribe, "pa_context_subscribe")
        && resolve(library, pulse.context_get_source_info_list, "pa_context_get_source_info_list")
        && resolve(library, pulse.context_get_source_info_by_index, "pa_context_get_source_info_by_index")
        && resolve(library, pulse.context_get_source_output_info_list, "pa_context_get_source_output_info_list")
        && resolve(library, pulse.context_get_source_output_info, "pa_context_get_source_output_info")
        && resolve(library, pulse.operation_unref, "pa_operation_unref")
        && resolve(library, pulse.proplist_gets, "pa_proplist_gets")
        && resolve(library, pulse.strerror, "pa_strerror");
    // clang-format on
}

} // namespace

const PulseLibrary *PulseLibrary::load()
{
    // Runs once, and a failure is kept as well: a library installed later is found only after a
    // restart.
    static const PulseLibrary *const loaded = []() -> const PulseLibrary * {
        // libpulse.so.0: the run-time name, which needs no development package.
        QLibrary library(QStringLiteral("pulse"), 0);
        // Static, as callers keep the pointer after the lambda has ended. The local QLibrary may
        // go, because its destructor does not unload the library.
        static PulseLibrary pulse;
        if (!library.load()) {
            qCWarning(lcPresence).noquote()
                << "The sound server's client library cannot be loaded; microphones are not"
                   " watched:"
                << library.errorString();
            return nullptr;
        }
        if (!resolveAll(library, pulse)) {
            qCWarning(lcPresence).noquote()
                << "The sound server's client library lacks a function; microphones are not"
                   " watched:"
                << library.errorString();
            return nullptr;
        }
        return &pulse;
    }();
    return loaded;
}
