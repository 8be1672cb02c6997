#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <functional>

// Becomes the running instance in this process: receives the program's
// arguments, the request (checked already) and the server name, and returns
// the exit code.
using InstanceStarter = std::function<int(int &argc, char **argv, const InstanceRequest &request,
                                          const QString &serverName)>;

// Starts the instance through the window module `moduleName` (a file name
// without prefix or suffix) in the executable's folder. The module is loaded
// only when the starter runs; if it cannot be loaded or lacks the entry, the
// starter says so on stderr and returns 1.
InstanceStarter windowModuleStarter(const QString &moduleName);

// The folder of the running executable (links resolved).
QString executableDirectory();
