#pragma once

#include <QIcon>
#include <QString>

// An icon from a PNG picture, read with Qt's built-in PNG reader only. An icon
// made straight from a file name first loads every image-format plugin to ask
// whether it reads the file, which costs start-up time and memory for pictures
// whose format is known. A file that is missing or not a PNG gives a null icon.
// Where a screen has twice the pixels or more, the picture's "@2x" file beside
// it (fileName with "@2x" before the suffix), when there is one, is added at
// device pixel ratio 2.
QIcon pngIcon(const QString &fileName);
