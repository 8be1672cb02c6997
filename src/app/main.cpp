#include "launcher/console.h"
#include "launcher/launcher.h"
#include "app/startup.h"

int main(int argc, char *argv[])
{
    attachParentConsole();
    return runNudora(argc, argv, runInstance);
}
