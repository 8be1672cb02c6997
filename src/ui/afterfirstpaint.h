#pragma once

#include <functional>

class QWidget;

// Runs `work` once on the GUI thread, after `window` has painted for the first
// time: from the event loop, once that whole repaint is done, so that work the
// first sight of the window need not wait for does not delay it. A window that
// has not painted within half a second (hidden, minimised, a platform that
// shows nothing) gets its work then. When the window is destroyed first, the
// work is dropped.
void runAfterFirstPaint(QWidget *window, std::function<void()> work);
