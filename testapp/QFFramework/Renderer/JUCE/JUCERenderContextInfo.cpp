/*
 * Keeps the two surfaces of a render context and brings a finished frame to the window. BeginFrame
 * resizes the surfaces if the front one is too small for the bounds and opens it, drawing goes
 * through GetDrawingGraphics, and EndFrame closes it and copies the dirty rectangles to the
 * Graphics given to SetGraphics. That target is not owned: a window context needs it before
 * EndFrame, and it must be cleared before the context is destroyed.
 */
#include "QFFramework/Renderer/JUCE/JUCERenderContextInfo.h"

#include <juce_graphics/juce_graphics.h>

#include <fstream>

namespace QF {

namespace {

const char* const kContextFile = "Renderer/JUCE/JUCERenderContextInfo.cpp";

// A juce::OutputStream over a std::ofstream.
class OutputStreamImpl : public juce::OutputStream
{
public:
    explicit OutputStreamImpl(const std::string& name)
        : mStream(name, std::ios::out | std::ios::binary | std::ios::trunc)
    {
    }
    ~OutputStreamImpl() override { mStream.close(); }
    void flush() override { mStream.flush(); }
    bool setPosition(juce::int64 position) override
    {
        mStream.seekp(static_cast<std::streamoff>(position), std::ios::beg);
        // A failed stream stays failed, so after one error later seeks and writes return false
        // too.
        return !mStream.fail();
    }
    juce::int64 getPosition() override { return static_cast<juce::int64>(mStream.tellp()); }
    bool write(const void* data, size_t bytes) override
    {
        mStream.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
        return !mStream.fail();
    }

private:
    std::ofstream mStream;
};

} // namespace

LJUCERenderContextInfo::LJUCERenderContextInfo(const RectT<int>& bounds, int tag, bool offscreen)
    : LRenderContextInfo(bounds, tag, offscreen), mOffscreen(offscreen)
{
}

// The constructor leaves both surfaces null, so contexts are made here, where front and back get
// the same size.
RCPtr<LJUCERenderContextInfo> LJUCERenderContextInfo::Create(const RectT<int>& bounds, int tag,
                                                             bool offscreen)
{
    RCPtr<LJUCERenderContextInfo> context(new LJUCERenderContextInfo(bounds, tag, offscreen));
    const SizeT size{RoundToInt(bounds.width), RoundToInt(bounds.height)};
    context->mFront = LJUCERendererOffscreenSurface::Create(size, tag);
    context->mBack = LJUCERendererOffscreenSurface::Create(size, tag);
    return context;
}

LJUCERenderContextInfo::~LJUCERenderContextInfo()
{
    if (mTarget)
        AssertionFailure(kContextFile, 38);
}

void LJUCERenderContextInfo::SetGraphics(juce::Graphics* target)
{
    if (mOffscreen && target)
        AssertionFailure(kContextFile, 48);
    mTarget = target;
}

juce::Graphics& LJUCERenderContextInfo::GetDrawingGraphics()
{
    if (mOffscreen || mDoubleBuffered || !mTarget)
        return mFront->GetGraphics();
    return *mTarget;
}

juce::Image& LJUCERenderContextInfo::GetImage()
{
    if (!mOffscreen && !mDoubleBuffered)
        AssertionFailure(kContextFile, 134);
    if (!mFront)
        AssertionFailure(kContextFile, 135);
    return mFront->GetImage();
}

void LJUCERenderContextInfo::SwapSurfaces()
{
    mFront->EndDraw();
    std::swap(mFront, mBack);
    // The new front surface is opened for drawing. A Graphics reference fetched before the swap
    // belongs to the surface now at the back, so callers must fetch it again.
    mFront->BeginDraw();
}

void LJUCERenderContextInfo::BeginFrame()
{
    const SizeT s = mFront->GetSize();
    const RectT<int>& bounds = GetBounds();
    // Surfaces grow to the bounds and never shrink.
    if (s.width < bounds.width || s.height < bounds.height) {
        // Both surfaces are resized together, before drawing opens, so that SwapSurfaces exchanges
        // surfaces of one size.
        mFront->Resize(SizeT{bounds.width, bounds.height});
        mBack->Resize(SizeT{bounds.width, bounds.height});
    }
    mFront->BeginDraw();
}

void LJUCERenderContextInfo::EndFrame()
{
    mFront->EndDraw();
    if (mOffscreen)
        return;
    if (!mTarget) {
        AssertionFailure(kContextFile, 89);
        return;
    }
    Array<RectT<int>> rects;
    GetDirtyRegion().GetRectangles(rects);
    juce::Image& image = mFront->GetImage();
    for (int32_t i = rects.GetCount() - 1; i >= 0; --i) {
        const RectT<int>& r = rects[i];
        // Source and destination rectangles are equal: the surface shares the window's coordinates
        // and nothing is scaled.
        mTarget->drawImage(image, r.x, r.y, r.width, r.height, r.x, r.y, r.width, r.height, false);
    }
}

void LJUCERenderContextInfo::SaveToFile(const String& path)
{
    // The stream is local, so its destructor closes the file on return.
    OutputStreamImpl stream(std::string(path.GetCString()) + ".png");
    juce::PNGImageFormat().writeImageToStream(mFront->GetImage(), stream);
}

} // namespace QF
