#pragma once
// The 16-pixel pictures of the format toolbar: its buttons, the colour swatches and the gestures.
// The buttons and gestures are SVG drawings built into the program (namedpicture.h).

#include <QPixmap>
#include <QString>

#include <cstdint>

// A swatch of the colour (an RGB value, red in the low byte) with a thin frame.
QPixmap ColorSwatchPicture(int32_t colour);
// A gesture's face by its name ("Angel", "Angry", "Big Smile", "Crying", "Flirt", "Kiss", "Sad",
// "Shocked", "Shrug", "Silly", "Smile", "Wink"); a plain face for another name.
QPixmap GesturePicture(const QString& name);
// A toolbar button's picture by its key ("TextColor", "Highlight", "Bold", "Italic", "Underline",
// "Gestures", "Sounds", "Pause"); a null picture for another key.
QPixmap FormatButtonPicture(const QString& key);
