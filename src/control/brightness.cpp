#include "control/brightness.h"

#include <algorithm>

namespace {

// 255 / 99.
constexpr double step = 2.5757575757575757;

int largestComponent(const QColor &color)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    if (color.isValid())
        color.getRgb(&red, &green, &blue);
    return std::max({red, green, blue});
}

} // namespace

int Brightness::positionFor(const QColor &color)
{
    return std::max(0, static_cast<int>(largestComponent(color) / step - 1.0));
}

std::optional<QColor> Brightness::adjusted(const QColor &base, int position)
{
    const int largest = largestComponent(base);
    if (largest == 0)
        return std::nullopt;
    int red = 0;
    int green = 0;
    int blue = 0;
    base.getRgb(&red, &green, &blue);
    const double scale = step / largest;
    const auto adjust = [scale, position](int component) {
        return static_cast<int>(component * scale * position);
    };
    const int adjustedRed = adjust(red);
    const int adjustedGreen = adjust(green);
    const int adjustedBlue = adjust(blue);
    const auto outOfRange = [](int component) { return component < 0 || component > 255; };
    if (outOfRange(adjustedRed) || outOfRange(adjustedGreen) || outOfRange(adjustedBlue))
        return std::nullopt;
    return QColor(adjustedRed, adjustedGreen, adjustedBlue);
}
