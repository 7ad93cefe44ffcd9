#pragma once

// A JUCE image whose pixels are a mapped DRM buffer, so that the software
// renderer draws straight into memory the display scans out.

#include "QFFramework/DisplayPort/DrmBuffers.h"

#include <juce_graphics/juce_graphics.h>

namespace QF {
namespace Port {

class DrmImage : public juce::ImagePixelData
{
public:
    // The buffer stays its flipper's; it must be mapped and outlive the image.
    DrmImage(DrmBuffer& buffer, int width, int height);

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override; // not supported: asserts, null
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData& data, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override;

private:
    DrmBuffer& mBuffer;
};

} // namespace Port
} // namespace QF
