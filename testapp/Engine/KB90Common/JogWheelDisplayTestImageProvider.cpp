/*
 * Draws the test pictures, encodes them as PNG and hands out copies. The drawing helpers build on
 * each other: Blank gives the canvas, Chart and Digit paint on it with DrawText and turn the
 * result, and Encode makes the bytes. Images does this once for the whole program and keeps the
 * five results, from which GetImage picks by image number and display index. Captions can use only
 * characters that have a glyph in kGlyphs, plus the space.
 */
#include "Engine/KB90Common/JogWheelDisplayTestImageProvider.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace QF {

namespace {

using Png = std::vector<uint8_t>;
constexpr int kSize = JogWheelDisplayTestImageProvider::kSize;

// 5 × 7 glyphs of the few characters the captions and digits need; bit 4 is
// the left column.
const std::pair<char, std::array<uint8_t, 7>> kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}},
};

// Draws each lit glyph bit as a square of scale × scale pixels, with x and y as the top left
// corner of the text.
void DrawText(juce::Image& image, const std::string& text, int x, int y, int scale, juce::Colour colour)
{
    for (char c : text) {
        for (const auto& [ch, rows] : kGlyphs) {
            if (ch != c)
                continue;
            // Column 0 tests bit 4. The top row of '1' is 0x04, so just the middle column, 2, is
            // lit.
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (rows[static_cast<size_t>(row)] & (0x10 >> col))
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                image.setPixelAt(x + col * scale + dx, y + row * scale + dy, colour);
        }
        // Five columns plus one of space. A character without a glyph draws nothing but still
        // advances, which is how the space in the captions works.
        x += 6 * scale;
    }
}

// The displays sit upside down on the wheel.
juce::Image TurnedHalfWay(const juce::Image& image)
{
    // A second image is needed, since turning in place would overwrite pixels not yet read. It
    // need not be cleared, because each pixel is written: (0, 0) lands in the opposite corner.
    juce::Image turned(juce::Image::RGB, kSize, kSize, false, juce::SoftwareImageType());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            turned.setPixelAt(kSize - 1 - x, kSize - 1 - y, image.getPixelAt(x, y));
    return turned;
}

juce::Image Blank(juce::Colour colour)
{
    juce::Image image(juce::Image::RGB, kSize, kSize, false, juce::SoftwareImageType());
    // Covers the whole area, as the image was created without being cleared.
    image.clear(image.getBounds(), colour);
    return image;
}

// Paints in layers: white ground, swatches, colour grid, then the caption on a white box over the
// grid. The turn comes last, so all coordinates here are those of the upright picture.
juce::Image Chart(const char* caption)
{
    juce::Image image = Blank(juce::Colours::white);
    // A top row of grey and colour swatches.
    const juce::Colour swatches[] = {
        juce::Colours::black,     juce::Colour(0xFF404040), juce::Colour(0xFF808080),
        juce::Colour(0xFFC0C0C0), juce::Colours::white,     juce::Colour(0xFFFF0000),
        juce::Colour(0xFF00FF00), juce::Colour(0xFF0000FF), juce::Colour(0xFFFFFF00),
        juce::Colour(0xFF00FFFF), juce::Colour(0xFFFF00FF)};
    // Integer division, so pixels left over at the right edge stay white. The same holds for the
    // grid cells below, at the right and the bottom.
    const int swatchWidth = kSize / static_cast<int>(std::size(swatches));
    for (int i = 0; i < static_cast<int>(std::size(swatches)); ++i)
        image.clear(juce::Rectangle<int>(i * swatchWidth, 0, swatchWidth, 22), swatches[i]);
    // Hue columns from red to magenta, rows from light to dark.
    const int columns = 18, rows = 8;
    const int cellWidth = kSize / columns, cellHeight = (kSize - 22) / rows;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            // Column 0 is hue 0, red, and column 17 is 0.8333, or 300 degrees, magenta. Brightness
            // falls from 1.0 in row 0 to 0.2 in row 7.
            const float hue = 0.8333f * static_cast<float>(c) / static_cast<float>(columns - 1);
            const float brightness = 1.0f - 0.8f * static_cast<float>(r) / static_cast<float>(rows - 1);
            // The first row is half saturated, giving pale tints above the full colours.
            const float saturation = r == 0 ? 0.5f : 1.0f;
            image.clear(juce::Rectangle<int>(c * cellWidth, 22 + r * cellHeight, cellWidth, cellHeight),
                        juce::Colour::fromHSV(hue, saturation, brightness, 1.0f));
        }
    const std::string text = caption;
    const int scale = 2;
    // Twelve pixels per character: "100% Brightness" has 15 and is 180 wide, the gap after the
    // last one included.
    const int width = static_cast<int>(text.size()) * 6 * scale;
    // The text is 14 pixels high, so 7 above the middle centres it.
    const int x = (kSize - width) / 2, y = kSize / 2 - 7;
    // Leaves a margin of 4 pixels on each side and must come before the text, which it would
    // otherwise erase.
    image.clear(juce::Rectangle<int>(x - 4, y - 4, width + 8, 7 * scale + 8), juce::Colours::white);
    DrawText(image, text, x, y, scale, juce::Colours::black);
    return TurnedHalfWay(image);
}

juce::Image Digit(char digit)
{
    juce::Image image = Blank(juce::Colours::black);
    // Makes the digit 80 × 112 pixels, centred by the offsets below.
    const int scale = 16;
    DrawText(image, std::string(1, digit), (kSize - 5 * scale) / 2, (kSize - 7 * scale) / 2, scale,
             juce::Colours::white);
    return TurnedHalfWay(image);
}

Png Encode(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    const auto* data = static_cast<const uint8_t*>(out.getData());
    // Copies the bytes, because the stream's memory goes away on return.
    return Png(data, data + out.getDataSize());
}

// Drawn once: every upload of every display sends the same bytes.
const std::array<Png, 5>& Images()
{
    // Makes the first caller draw while others wait, so several threads may ask at the same time;
    // later calls just return the finished array.
    static std::once_flag once;
    static std::array<Png, 5> images;
    std::call_once(once, [] {
        // Plain white looks the same either way up, so it is not turned.
        images[0] = Encode(Blank(juce::Colours::white));
        images[1] = Encode(Chart("100% Brightness"));
        images[2] = Encode(Chart("25% Brightness"));
        images[3] = Encode(Digit('1'));
        images[4] = Encode(Digit('2'));
    });
    return images;
}

} // namespace

// Returns a new buffer on each call, so a caller may change it without touching the stored
// pictures. An image number outside 0 to 3 gives an empty buffer, not null.
RCPtr<LIBuffer> JogWheelDisplayTestImageProvider::GetImage(int32_t imageNumber, int32_t displayIndex) const
{
    RCPtr<LByteBuffer> buffer(new LByteBuffer);
    if (imageNumber < 0 || imageNumber > 3)
        return RCPtr<LIBuffer>(buffer.Get());
    // Only image 3 depends on the display: index 0 takes entry 3, the digit 1, and any other index
    // takes entry 4, the digit 2.
    const Png& png = Images()[static_cast<size_t>(imageNumber == 3 && displayIndex != 0 ? 4 : imageNumber)];
    buffer->SetSize(static_cast<uint32_t>(png.size()));
    // With no bytes the pointers may be null, which memcpy does not permit even for length 0.
    if (!png.empty())
        std::memcpy(buffer->GetData(), png.data(), png.size());
    return RCPtr<LIBuffer>(buffer.Get());
}

} // namespace QF
