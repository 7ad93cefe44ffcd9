#pragma once

#include "QFFramework/Renderer/JUCE/JUCERendererOffscreenSurface.h"
#include "QFFramework/Renderer/RenderContextInfo.h"

namespace QF {

// Render context of the JUCE renderer: every frame is drawn into the front
// surface; a window context then copies its dirty rectangles onto the
// window's Graphics, an offscreen one keeps the image.
class LJUCERenderContextInfo : public LRenderContextInfo
{
public:
    static RCPtr<LJUCERenderContextInfo> Create(const RectT<int>& bounds, int tag, bool offscreen);
    ~LJUCERenderContextInfo() override;

    SizeT GetMaxSurfaceSize() const override { return {4096, 4096}; }
    // Writes the front image to path + ".png"; reports nothing.
    void SaveToFile(const String& path) override;

    void SetGraphics(juce::Graphics* target);
    juce::Graphics* GetGraphics() const { return mTarget; }
    juce::Graphics& GetDrawingGraphics();
    juce::Image& GetImage();
    void SwapSurfaces();
    void BeginFrame();
    void EndFrame();
    const RCPtr<LJUCERendererOffscreenSurface>& GetFrontSurface() const { return mFront; }
    const RCPtr<LJUCERendererOffscreenSurface>& GetBackSurface() const { return mBack; }

private:
    LJUCERenderContextInfo(const RectT<int>& bounds, int tag, bool offscreen);

    bool mOffscreen;
    bool mDoubleBuffered = true;
    juce::Graphics* mTarget = nullptr;
    RCPtr<LJUCERendererOffscreenSurface> mFront;
    RCPtr<LJUCERendererOffscreenSurface> mBack;
};

} // namespace QF
