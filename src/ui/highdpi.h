#pragma once

// Scales the windows to the screen's device pixel ratio and draws pictures
// from their @2x images on screens with twice the pixels. Qt 6 always does
// so; Qt 5 only when asked. Must run before the application object exists.
void enableHighDpi();
