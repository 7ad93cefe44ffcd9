/*
 * Lets JUCE's software renderer draw into a mapped DrmBuffer by answering each bitmap request with
 * a pointer into that mapping.
 */
#include "QFFramework/DisplayPort/DrmImage.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {
namespace Port {

DrmImage::DrmImage(DrmBuffer& buffer, int width, int height)
    : juce::ImagePixelData(juce::Image::ARGB, width, height), mBuffer(buffer)
{
}

std::unique_ptr<juce::LowLevelGraphicsContext> DrmImage::createLowLevelContext()
{
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
}

juce::ImagePixelData::Ptr DrmImage::clone()
{
    AssertionFailure("modules/juce_gui_basics/native/juce_linuxfb_Windowing.cpp", 730);
    return nullptr;
}

std::unique_ptr<juce::ImageType> DrmImage::createType() const
{
    return std::make_unique<juce::NativeImageType>();
}

void DrmImage::initialiseBitmapData(juce::Image::BitmapData& data, int x, int y,
                                    juce::Image::BitmapData::ReadWriteMode mode)
{
    // Rows are stepped by the pitch, which may be larger than width times pixel size. With a pitch
    // of 7680 and 4 bytes per pixel, (10, 2) gives 15360 + 40 = 15400.
    const size_t offset =
        static_cast<size_t>(y) * mBuffer.pitch + static_cast<size_t>(x) * mBuffer.bytesPerPixel;
    data.data = static_cast<juce::uint8*>(mBuffer.mapping) + offset;
    // Counts only the bytes from that pixel to the end of the buffer, so data plus size never
    // passes the mapping.
    data.size = static_cast<size_t>(mBuffer.size) - offset;
    data.pixelFormat = juce::Image::ARGB;
    data.lineStride = static_cast<int>(mBuffer.pitch);
    data.pixelStride = static_cast<int>(mBuffer.bytesPerPixel);
    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}

} // namespace Port
} // namespace QF
