// The program as main() runs it, its window module on the simulated light
// (see nudorawindow.cpp).

#include "app/launcher.h"

int main(int argc, char *argv[])
{
    return runNudora(argc, argv, windowModuleStarter(QStringLiteral("nudora_bench_nudora-window")));
}
