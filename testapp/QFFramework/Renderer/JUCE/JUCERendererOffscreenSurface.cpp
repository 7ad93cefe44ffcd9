/*
 * Owns an ARGB image and opens a juce::Graphics on it for the length of a frame. Create or Resize
 * makes a blank image, BeginDraw attaches the Graphics, GetGraphics hands it out while drawing,
 * and EndDraw drops it while the pixels stay for GetImage and DrawTo. The Graphics draws into the
 * image, so it is released first wherever both go. Calls made out of order raise an assertion and
 * then carry on with a fallback.
 */
#include "QFFramework/Renderer/JUCE/JUCERendererOffscreenSurface.h"

#include <juce_graphics/juce_graphics.h>

namespace QF {

namespace {
const char* const kSurfaceFile = "Renderer/JUCE/JUCERendererOffscreenSurface.cpp";

// Stand-in for a missing image or graphics after the assertion, so that
// callers holding a reference never touch freed memory.
juce::Image& SpareImage()
{
    static juce::Image* image = new juce::Image(juce::Image::ARGB, 1, 1, true);
    return *image;
}
} // namespace

RCPtr<LJUCERendererOffscreenSurface> LJUCERendererOffscreenSurface::Create(const SizeT& size, int tag)
{
    RCPtr<LJUCERendererOffscreenSurface> surface(new LJUCERendererOffscreenSurface(tag));
    surface->Resize(size);
    return surface;
}

LJUCERendererOffscreenSurface::~LJUCERendererOffscreenSurface()
{
    // Members are destroyed in reverse order of declaration, which would free mImage first, so the
    // Graphics is dropped here by hand.
    EndDraw();
}

QFRESULT LJUCERendererOffscreenSurface::Resize(const SizeT& size)
{
    if (mGraphics)
        AssertionFailure(kSurfaceFile, 85);
    mGraphics.reset();
    mImage.reset();
    // Each side is at least 1, so a request for 0x20 gives a cleared 1x20 image, and GetSize
    // reports 1x20.
    mImage = std::make_unique<juce::Image>(juce::Image::ARGB, std::max(size.width, 1),
                                           std::max(size.height, 1), true, juce::NativeImageType());
    if (!mImage->isValid()) {
        AssertionFailure(kSurfaceFile, 105);
        return QF_E_OUTOFMEMORY;
    }
    return QF_S_OK;
}

SizeT LJUCERendererOffscreenSurface::GetSize() const
{
    return mImage ? SizeT{mImage->getWidth(), mImage->getHeight()} : SizeT{0, 0};
}

juce::Graphics& LJUCERendererOffscreenSurface::BeginDraw()
{
    if (!mImage) {
        AssertionFailure(kSurfaceFile, 119);
        mImage = std::make_unique<juce::Image>(juce::Image::ARGB, 1, 1, true);
    }
    if (mGraphics)
        AssertionFailure(kSurfaceFile, 120);
    mGraphics = std::make_unique<juce::Graphics>(*mImage);
    return *mGraphics;
}

void LJUCERendererOffscreenSurface::EndDraw()
{
    mGraphics.reset();
}

juce::Graphics& LJUCERendererOffscreenSurface::GetGraphics()
{
    if (!mGraphics) {
        AssertionFailure(kSurfaceFile, 50);
        return BeginDraw();
    }
    return *mGraphics;
}

juce::Image& LJUCERendererOffscreenSurface::GetImage()
{
    if (!mImage) {
        AssertionFailure(kSurfaceFile, 62);
        return SpareImage();
    }
    return *mImage;
}

void LJUCERendererOffscreenSurface::DrawTo(juce::Graphics& g, const PointT<int>& destination,
                                           const RectT<int>& source)
{
    if (!mImage) {
        AssertionFailure(kSurfaceFile, 74);
        return;
    }
    // Source and target share one width and height, so pixels are copied unscaled: source (10, 0,
    // 30, 20) drawn at (5, 5) fills x 5 to 35 and y 5 to 25.
    g.drawImage(*mImage, destination.x, destination.y, source.width, source.height, source.x, source.y,
                source.width, source.height, false);
}

juce::Graphics& LJUCERendererOffscreenSurface::Recreate(const SizeT& size)
{
    // Ends the frame first, since Resize asserts while a Graphics is open. References from the
    // earlier BeginDraw are invalid from here on.
    EndDraw();
    mImage.reset();
    Resize(size);
    return BeginDraw();
}

} // namespace QF
