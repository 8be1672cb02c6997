#pragma once

#include "app/windowmodule.h"

// The whole run of the program, as main() starts it: reads the command line,
// then either hands the request to the instance that runs for this user
// already (and prints its answer), or becomes that instance through
// `startInstance`, holding the instance lock meanwhile. Needs only Qt Core
// and Qt Network: nothing of the window is loaded before this process is
// sure to show it.
//
// Exit codes: 0 done; 1 the request could not be carried out (not running,
// no answer, paused, no instance lock can be made); 2 a bad argument,
// nothing changed.
int runNudora(int argc, char *argv[], const InstanceStarter &startInstance);
