/*
 * Converts a ColorF between its four float channels, packed 32-bit ARGB and hex text. Eight-digit
 * text is unpacked by FromARGB, while shorter forms overwrite just some channels. ToARGB packs
 * through ToByte, which rounds and clamps, with alpha in the top byte.
 */
#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <cstdio>
#include <cstring>

namespace QF {

namespace {
constexpr float kByteToUnit = 0.003921568859f;

uint32_t ToByte(float component)
{
    double v = static_cast<double>(component) * 255.0;
    v = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the integer
    // cast.
    if (!(v >= 0.0))
        return 0;
    return v > 255.0 ? 255u : static_cast<uint32_t>(v);
}
} // namespace

ColorF ColorF::FromARGB(uint32_t argb)
{
    ColorF c;
    c.alpha = static_cast<float>((argb >> 24) & 0xFF) * kByteToUnit;
    c.red = static_cast<float>((argb >> 16) & 0xFF) * kByteToUnit;
    c.green = static_cast<float>((argb >> 8) & 0xFF) * kByteToUnit;
    c.blue = static_cast<float>(argb & 0xFF) * kByteToUnit;
    return c;
}

void ColorF::FromString(const char* text)
{
    if (!text)
        return;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    unsigned long value = 0;
    if (std::sscanf(text, "%08lx", &value) != 1)
        value = 0;
    // The length is taken after the optional 0x prefix and selects the channels even when parsing
    // failed, so "zz" sets alpha to 0.
    switch (std::strlen(text)) {
    case 2:
        alpha = static_cast<float>(value & 0xFF) * kByteToUnit;
        break;
    case 6:
        red = static_cast<float>((value >> 16) & 0xFF) * kByteToUnit;
        green = static_cast<float>((value >> 8) & 0xFF) * kByteToUnit;
        blue = static_cast<float>(value & 0xFF) * kByteToUnit;
        break;
    case 8:
        *this = FromARGB(static_cast<uint32_t>(value));
        break;
    default:
        break;
    }
}

uint32_t ColorF::ToARGB() const
{
    return ToByte(alpha) << 24 | ToByte(red) << 16 | ToByte(green) << 8 | ToByte(blue);
}

std::string ColorF::ToString() const
{
    char text[16];
    // Channels are truncated here but rounded in ToARGB: 0.5 prints as 7f and packs as 0x80.
    std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x",
                  static_cast<unsigned>(static_cast<int>(alpha * 255.0f)) & 0xFF,
                  static_cast<unsigned>(static_cast<int>(red * 255.0f)) & 0xFF,
                  static_cast<unsigned>(static_cast<int>(green * 255.0f)) & 0xFF,
                  static_cast<unsigned>(static_cast<int>(blue * 255.0f)) & 0xFF);
    return text;
}

} // namespace QF
