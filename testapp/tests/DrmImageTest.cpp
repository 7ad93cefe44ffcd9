/*
 * Draws through juce into a DrmImage laid over plain memory and checks that the pixels land at the
 * buffer's own pitch.
 */
#include "QFFramework/DisplayPort/DrmImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF::Port;

TEST(DrmImage, DrawsStraightIntoTheMappedBufferAtItsPitch)
{
    // A pitch wider than the image, as drivers align lines.
    std::vector<uint32_t> memory(64 * 20, 0u);
    DrmBuffer buffer;
    buffer.width = 40;
    buffer.height = 20;
    buffer.pitch = 64 * 4;
    buffer.bytesPerPixel = 4;
    buffer.size = memory.size() * 4;
    buffer.mapping = memory.data();

    juce::Image image(new DrmImage(buffer, 40, 20));
    {
        juce::Graphics g(image);
        g.setColour(juce::Colour(0xFFFF0000));
        g.fillRect(10, 5, 20, 10);
    }
    // A pixel sits at y * 64 + x. The rectangle covers x 10 to 29 and y 5 to 14, so these are its
    // first and last pixels, and the next two lie just outside.
    EXPECT_EQ(memory[5 * 64 + 10], 0xFFFF0000u);
    EXPECT_EQ(memory[14 * 64 + 29], 0xFFFF0000u);
    EXPECT_EQ(memory[4 * 64 + 10], 0u);
    EXPECT_EQ(memory[5 * 64 + 30], 0u);
    EXPECT_EQ(image.getPixelAt(10, 5).getARGB(), 0xFFFF0000u);
    // Cloning gives a null pointer instead of a second image.
    EXPECT_FALSE(image.getPixelData()->clone());
}

} // namespace
