// Every QtGui and QtWidgets header includes this one first. The sources of the
// launcher, of main() and of the instance channel see this file in place of
// Qt's own, so that a Gui or widget include there stops the build, whichever
// form it takes.
#error "The launcher may not use QtGui or QtWidgets: a later start builds no window."
