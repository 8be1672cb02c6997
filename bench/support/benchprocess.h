#pragma once

// Prepares a benchmark program before its QApplication is built: the offscreen
// platform unless one is chosen, the application's debug output dropped so
// that the terminal stays readable (warnings still go to stderr), and the
// Status type registered as the application does.
void prepareBenchProcess();
