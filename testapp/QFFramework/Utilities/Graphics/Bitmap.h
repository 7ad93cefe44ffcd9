#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <memory>

namespace juce {
class Image;
}

namespace QF {

class LBitmapData;
class LColorizer;

// A counted view of an area of a JUCE image. A root owns its image; a
// sub-bitmap points to its root, so pieces cut from one picture share pixels.
// Images read from files are shared through a cache keyed by path that
// forgets a bitmap when nobody outside it holds the bitmap.
class LBitmap : public virtual LRefCountedObject
{
public:
    LBitmap();
    LBitmap(const String& path, const String& key);
    ~LBitmap() override;
    QFRESULT RemoveContainedReferences() override;

    static RCPtr<LBitmap> LoadCached(const String& path);
    static RCPtr<LBitmap> CreateFromRegion(const RCPtr<LBitmap>& source, RectT<int>& rect);
    static RCPtr<LBitmap> Duplicate(const RCPtr<LBitmap>& source);
    static RCPtr<LBitmap> CreateSolid(const SizeT& size, const ColorF& color);
    static RCPtr<LBitmap> CreateGradient(const SizeT& size, const ColorF& first, const ColorF& second,
                                         const PointT<int>& start, const PointT<int>& end, bool flag);
    static RCPtr<LBitmap> CreateFromColorizer(const RCPtr<LColorizer>& colorizer, const SizeT& size,
                                              float opacity);
    static void Colorize(const RCPtr<LBitmap>& bitmap, const RCPtr<LColorizer>& colorizer, float opacity);
    static RCPtr<LBitmap> CreateColorized(const RCPtr<LColorizer>& colorizer, const SizeT& size,
                                          const RCPtr<LBitmap>& bitmap, float opacity,
                                          const RCPtr<LBitmap>& alternative);
    // Wraps an image made elsewhere (offscreen surfaces, tests) as a root.
    static RCPtr<LBitmap> CreateFromImage(const juce::Image& image);
    static int32_t GetCacheSize();

    bool IsValid() const { return (mImage != nullptr) != (mParent.Get() != nullptr); }
    juce::Image* GetImage() const;
    juce::Image* GetRootImage() const;
    ColorF GetPixel(int x, int y) const;
    RCPtr<LBitmapData> GetPixelBuffer();
    const RectT<int>& GetArea() const { return mArea; }
    const RCPtr<LBitmap>& GetParent() const { return mParent; }
    const String& GetPath() const { return mPath; }
    int GetWidth() const { return mArea.width; }
    int GetHeight() const { return mArea.height; }

private:
    RectT<int> mArea;
    RCPtr<LBitmap> mParent;
    String mPath;
    String mKey;
    RCPtr<LBitmapData> mPixelBuffer;
    std::unique_ptr<juce::Image> mImage;
};

template <class T> class IPixelBuffer
{
public:
    virtual ~IPixelBuffer() = default;
    virtual T GetWidth() const = 0;
    virtual T GetHeight() const = 0;
    virtual T GetLineStride() const = 0;
    virtual void* GetPixelPointer(T x, T y) = 0;
    virtual const void* GetPixelPointer(T x, T y) const
    {
        return const_cast<IPixelBuffer*>(this)->GetPixelPointer(x, y);
    }
};

template <class T> class LPixelBuffer : public IPixelBuffer<T>, public virtual LRefCountedObject
{
};

// Direct access to the ARGB pixels (premultiplied) of a bitmap's area while it lives.
class LBitmapData : public IPixelBuffer<int>, public virtual LRefCountedObject
{
public:
    enum Access
    {
        ReadOnly = 0,
        WriteOnly = 1,
        ReadWrite = 2
    };
    LBitmapData(const RCPtr<LBitmap>& bitmap, Access access, const RCPtr<LPixelBuffer<int>>& delegate);
    ~LBitmapData() override;

    static RCPtr<LBitmapData> CreateReadOnly(const RCPtr<LBitmap>& bitmap);
    static RCPtr<LBitmapData> CreateReadWrite(const RCPtr<LBitmap>& bitmap);
    static RCPtr<LBitmapData> CreateReadWrite(const RCPtr<LBitmap>& bitmap,
                                              const RCPtr<LPixelBuffer<int>>& delegate);

    int GetWidth() const override;
    int GetHeight() const override;
    int GetLineStride() const override;
    void* GetPixelPointer(int x, int y) override;

private:
    struct Data;
    RCPtr<LBitmap> mBitmap;
    std::unique_ptr<Data> mData;
    RCPtr<LPixelBuffer<int>> mDelegate;
};

} // namespace QF
