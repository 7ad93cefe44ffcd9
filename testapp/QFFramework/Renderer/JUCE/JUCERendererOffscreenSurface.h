#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <memory>

namespace juce {
class Graphics;
class Image;
} // namespace juce

namespace QF {

// One drawable image of the JUCE renderer, with a Graphics on it while a
// frame is being drawn.
class LJUCERendererOffscreenSurface : public virtual LRefCountedObject
{
public:
    static RCPtr<LJUCERendererOffscreenSurface> Create(const SizeT& size, int tag);
    ~LJUCERendererOffscreenSurface() override;

    QFRESULT Resize(const SizeT& size);
    SizeT GetSize() const;
    juce::Graphics& BeginDraw();
    void EndDraw();
    bool IsDrawing() const { return mGraphics != nullptr; }
    juce::Graphics& GetGraphics();
    juce::Image& GetImage();
    void DrawTo(juce::Graphics& g, const PointT<int>& destination, const RectT<int>& source);
    juce::Graphics& Recreate(const SizeT& size);
    int GetTag() const { return mTag; }

private:
    explicit LJUCERendererOffscreenSurface(int tag) : mTag(tag) {}
    int mTag;
    std::unique_ptr<juce::Graphics> mGraphics;
    std::unique_ptr<juce::Image> mImage;
};

} // namespace QF
