// Every QtWidgets header includes this one first. The core's sources see this
// file in place of Qt's own, so that a widget include in the core stops the
// build here, whichever form the include takes.
#error "The core layer may not use QtWidgets; widgets belong in src/ui."
