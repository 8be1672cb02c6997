#include "app/console.h"
#include "app/launcher.h"
#include "app/startup.h"

int main(int argc, char *argv[])
{
    attachParentConsole();
    return runNudora(argc, argv, runInstance);
}
