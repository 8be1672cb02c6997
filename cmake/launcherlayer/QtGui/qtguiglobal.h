// Every QtGui and QtWidgets header includes this one first. The launcher's and
// the instance channel's sources see this file in place of Qt's own, so that a
// Gui or widget include there stops the build, whichever form it takes.
#error "The launcher may not use QtGui or QtWidgets; they belong to the window module."
