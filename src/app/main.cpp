#include "app/launcher.h"

int main(int argc, char *argv[])
{
    return runNudora(argc, argv, windowModuleStarter(QStringLiteral("nudora-window")));
}
