#pragma once

#include <QString>

// Where the running instance of this user is found: the lock that decides who
// runs and the name its local server listens under. Both live in the user's
// runtime folder ($XDG_RUNTIME_DIR where it exists; Qt's private fallback
// folder, owner-only, where it does not).

// The path of the lock file held by the running instance.
QString instanceLockPath();
// The name of the running instance's local server (a socket path under the
// runtime folder; on Windows a pipe name of this user).
QString instanceServerName();
