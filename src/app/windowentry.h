#pragma once

#include "instance/instancemessage.h"

#include <QString>

// The window side of Nudora is a module of its own (nudora-window beside the
// executable), loaded only by the process that becomes the running instance,
// so that a later start that hands its request on loads no widgets. The
// module exports one function under windowEntryName:
//   runs the instance (see runInstance() in app/startup.h) and returns its
//   exit code; `argc` and `argv` outlive the call.
using WindowEntry = int (*)(int *argc, char **argv, const InstanceRequest *request,
                            const QString *serverName);
inline constexpr char windowEntryName[] = "nudoraRunInstance";
