#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Graphics/RgnLight.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <vector>

namespace QF {

// Carried in the render state and handed to SetStencil; nothing reads it.
class LStencil : public virtual LRefCountedObject
{
public:
    explicit LStencil(const SizeT& size) : mSize(size), mRect(0, 0, size.width, size.height) {}
    const SizeT& GetSize() const { return mSize; }

private:
    SizeT mSize;
    RectT<int> mRect;
};

struct RenderState
{
    virtual ~RenderState() = default;
    PointT<double> origin{0, 0};
    // The single-precision -5e15 and 1e16 widened: a clip that covers everything.
    RectT<double> clipRect{static_cast<double>(-5e15f), static_cast<double>(-5e15f),
                           static_cast<double>(1e16f), static_cast<double>(1e16f)};
    float opacity = 1.0f;
    bool stencilApplied = false;
    RCPtr<LStencil> stencil;
};

// One render target: bounds, the current state and a stack of saved states,
// and the dirty region the window bridge fills before a pass.
class LRenderContextInfo : public LRefCountedObject
{
public:
    LRenderContextInfo(const RectT<int>& bounds, int tag, bool offscreen)
        : mTag(tag), mOffscreen(offscreen), mBounds(bounds)
    {
    }
    ~LRenderContextInfo() override = default;

    virtual SizeT GetMaxSurfaceSize() const = 0;
    virtual void SaveToFile(const String& path) = 0;

    int GetTag() const { return mTag; }
    bool IsOffscreen() const { return mOffscreen; }
    RgnLight& GetDirtyRegion() { return mDirty; }
    const RectT<int>& GetBounds() const { return mBounds; }
    void SetBounds(const RectT<int>& bounds) { mBounds = bounds; }
    RenderState& GetState() { return mState; }
    void PushState(const RenderState& state) { mStack.push_back(state); }
    bool PopStateInto(RenderState& state);
    int32_t GetStateDepth() const { return static_cast<int32_t>(mStack.size()); }

private:
    int mTag;
    bool mOffscreen;
    RgnLight mDirty;
    RectT<int> mBounds;
    RenderState mState;
    std::vector<RenderState> mStack;
};

} // namespace QF
