#include "app/windowentry.h"

#include "app/startup.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int
nudoraRunInstance(int *argc, char **argv, const InstanceRequest *request, const QString *serverName)
{
    return runInstance(*argc, argv, *request, *serverName);
}

// The launcher calls the entry through WindowEntry: the types must agree.
[[maybe_unused]] constexpr WindowEntry checkedEntry = &nudoraRunInstance;
