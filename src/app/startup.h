#pragma once

// The whole run of the program, as main() starts it: reads the command line,
// then either hands the request to the instance that runs for this user
// already (and prints its answer), or becomes that instance. A widget is built
// only once this process is sure to show the window.
//
// Exit codes: 0 done; 1 the request could not be carried out (not running,
// no answer, paused); 2 a bad argument, nothing changed.
int runNudora(int argc, char *argv[]);
