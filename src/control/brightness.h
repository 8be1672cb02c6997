#pragma once

#include <QColor>

#include <optional>

// The brightness slider runs from 0 to 99; its position scales the colour's
// largest component to about position * 255 / 99.
namespace Brightness {

inline constexpr int maximum = 99;

// The position a colour puts the slider at: one step below the position whose
// scaling gives the colour's largest component back (98 for full brightness,
// 0 for black).
int positionFor(const QColor &color);

// `base` scaled to `position`; nothing when the base is black (nothing to
// scale) or a component would leave 0..255.
std::optional<QColor> adjusted(const QColor &base, int position);

} // namespace Brightness
