#pragma once

// DRM dumb buffers that the screens render into and scan out, and the 64×64
// ARGB hardware cursor buffers, over small layers of the driver calls so
// that both run against fakes.

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace QF {
namespace Port {

// The dumb-buffer and framebuffer calls of the DRM device.
class DumbBufferApi
{
public:
    virtual ~DumbBufferApi() = default;
    virtual int CreateDumb(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t& handle,
                           uint32_t& pitch, uint64_t& size) = 0;
    virtual int DestroyDumb(uint32_t handle) = 0;
    virtual int AddFramebuffer(uint32_t width, uint32_t height, uint8_t depth, uint8_t bitsPerPixel,
                               uint32_t pitch, uint32_t handle, uint32_t& framebuffer) = 0;
    virtual int RemoveFramebuffer(uint32_t framebuffer) = 0;
    // The map-dumb offset and the shared mapping in one; null on failure.
    virtual void* MapDumb(uint32_t handle, uint64_t size) = 0;
    virtual void Unmap(void* mapping, uint64_t size) = 0;
};

struct DrmBuffer
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t handle = 0;
    uint32_t framebuffer = 0;
    uint64_t size = 0;
    void* mapping = nullptr;

    // A failed create drops the page cache (contiguous memory for the
    // scan-out buffers) and tries once more.
    bool Create(DumbBufferApi& api, uint32_t width, uint32_t height);
    bool AddFramebuffer(DumbBufferApi& api, std::ostream& errors);
    // Maps and clears the whole buffer.
    bool Map(DumbBufferApi& api);
    void Release(DumbBufferApi& api);
};

// Writes "3\n" to the kernel's drop_caches file (under QM25_SYSROOT).
bool DropPageCache();

// Our stand-in for the cursor buffer objects of libkms: 64×64 ARGB buffers.
class CursorBufferApi
{
public:
    virtual ~CursorBufferApi() = default;
    // 0 on success.
    virtual int Create(void*& bufferObject) = 0;
    virtual int GetHandle(void* bufferObject, uint32_t& handle) = 0;
    // 0 on success, else a negative error number.
    virtual int Map(void* bufferObject, void*& pixels) = 0;
    virtual void Unmap(void* bufferObject) = 0;
    virtual void Destroy(void* bufferObject) = 0;
};

constexpr int kCursorSize = 64;

class DrmCursor
{
public:
    explicit DrmCursor(CursorBufferApi& api) : mApi(api) {}
    ~DrmCursor();
    DrmCursor(const DrmCursor&) = delete;
    DrmCursor& operator=(const DrmCursor&) = delete;

    bool Create();
    int GetHandle() const; // -1 without a buffer or when the query fails
    bool HasBuffer() const { return mBufferObject != nullptr; }
    // The 64×64 ARGB words; null (with "kms_bo_map failed: " on the error
    // stream) when the buffer cannot be mapped.
    uint32_t* MapPixels(std::ostream& errors);
    void UnmapPixels();
    int HotSpotX() const { return mHotX; }
    int HotSpotY() const { return mHotY; }

    // An image of premultiplied ARGB words (stride in words) drawn at (0, 0)
    // into a new cursor, clipped to 64×64. The same pixel memory as the last
    // call gives the cached cursor. Null when the cursor buffer cannot be
    // made or mapped: the screens keep their arrow.
    static std::shared_ptr<DrmCursor> CreateFromImage(CursorBufferApi& api, const uint32_t* argb, int width,
                                                      int height, int stride, int hotX, int hotY,
                                                      std::ostream& errors);
    static void ForgetCache();

    // The screens' arrow: 12 × 20 in a 21 × 21 image, white with a black
    // outline, hot spot (1, 3).
    static std::shared_ptr<DrmCursor> CreateDefault(CursorBufferApi& api, std::ostream& errors);
    // JUCE's standard cursor types: no cursor (1) is a transparent 16 × 16
    // image; other types below 20 give null, so the screen shows its arrow;
    // 20 and above assert (line 2812) and give null.
    static std::shared_ptr<DrmCursor> CreateStandard(CursorBufferApi& api, int type, std::ostream& errors);

private:
    CursorBufferApi& mApi;
    void* mBufferObject = nullptr;
    int mHotX = 0;
    int mHotY = 0;
};

} // namespace Port
} // namespace QF
