#include "launcher/console.h"

#include <windows.h>

namespace {

// True when the stream was given to the program (redirected by its starter).
bool hasStandardHandle(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void attachParentConsole()
{
    const bool outputGiven = hasStandardHandle(STD_OUTPUT_HANDLE);
    const bool errorGiven = hasStandardHandle(STD_ERROR_HANDLE);
    if (outputGiven && errorGiven)
        return;
    // Fails when the parent has no console (started from a menu or Explorer):
    // then there is nowhere to write, as before.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!outputGiven && !std::freopen("CONOUT$", "w", stdout))
        return;
    if (!errorGiven)
        std::freopen("CONOUT$", "w", stderr);
}
