#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/TypeInfo.h"

class QColor;

namespace Qivx::Graphics {

// A display colour of four components, meant to lie in 0 to 255 (alpha 255
// is opaque); no range is enforced.
class QivColor {
public:
    // Opaque black.
    QivColor() = default;
    QivColor(int red, int green, int blue) : red_(red), green_(green), blue_(blue) {}
    // Alpha first, as the classes' default colours are written.
    QivColor(int alpha, int red, int green, int blue) : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

    int GetRed() const { return red_; }
    int GetGreen() const { return green_; }
    int GetBlue() const { return blue_; }
    int GetAlpha() const { return alpha_; }
    void SetRed(int value) { red_ = value; }
    void SetGreen(int value) { green_ = value; }
    void SetBlue(int value) { blue_ = value; }
    void SetAlpha(int value) { alpha_ = value; }

    bool operator==(const QivColor& other) const
    {
        return red_ == other.red_ && green_ == other.green_ && blue_ == other.blue_ && alpha_ == other.alpha_;
    }
    bool operator!=(const QivColor& other) const { return !(*this == other); }

    // All four components 0: the colour of classes without a default colour.
    static const QivColor& GetEmpty();

    // The colour's name when it has one, otherwise its decimal components
    // joined by ", ": alpha first only when it is not 255.
    static std::string ToString(const QivColor& color);
    // The same text, appended to `text`.
    static void AppendText(const QivColor& color, std::string& text);
    // The colour of a name or of three (red, green, blue) or four (alpha,
    // red, green, blue) integers separated by ","; the empty colour for any
    // other text.
    static QivColor FromString(const std::string& text);
    // The parser behind FromString: false, with all four outputs 0, when the
    // text is neither.
    static bool ParseComponents(const std::string& text, int& alpha, int& red, int& green, int& blue);

    // Qt Gui's colour, component by component, alpha included. Defined in
    // the views library, the only one that links Qt Gui.
    static QivColor FromQColor(const QColor& color);
    static QColor ToQColor(const QivColor& color);

private:
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;
    int alpha_ = 255;
};

// Project classes build their default colours under this name: alpha, red,
// green and blue, in that order.
using IntQuad = QivColor;

} // namespace Qivx::Graphics

namespace Qivx {
const TypeInfo& TypeInfoOfColor();
}
