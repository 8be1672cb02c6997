// Nudora as main() runs it, with its window module built on the hidapi fake
// instead of a light (see fakelightwindow.cpp).

#include "app/launcher.h"

int main(int argc, char *argv[])
{
    return runNudora(argc, argv, windowModuleStarter(QStringLiteral("nudora_fakelight-window")));
}
