#pragma once

class QObject;

// Unix only. Makes SIGTERM, SIGINT and SIGHUP (a logout, a kill, a closed
// terminal) quit the application as its own Quit command does: the signal is
// read on the event loop and QCoreApplication::quit() runs there, so that
// aboutToQuit is emitted and the light is turned off if the user chose so. A
// second such signal, once the first has been read, ends the process at once
// (the signal's default action).
//
// Call once, after the application object exists; `parent` owns what reads
// the signals (the application itself will do). Returns false, having logged
// why (category nudora.instance), when the signals cannot be caught.
bool quitOnTerminationSignals(QObject *parent);
