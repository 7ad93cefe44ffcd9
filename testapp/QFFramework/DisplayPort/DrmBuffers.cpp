/*
 * Manages driver memory for the picture: dumb buffers that are created, registered as
 * framebuffers, mapped and released in reverse, and hardware cursor buffers filled from ARGB
 * images. The steps of a DrmBuffer leave their results in fields where zero or null means not
 * done, so Release can undo a partly built buffer. Cursor images, including the built-in ones
 * drawn from character rows, pass through CreateFromImage, which remembers the last cursor in a
 * process-wide cache under a lock.
 */
#include "QFFramework/DisplayPort/DrmBuffers.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "core/sysroot/SysRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <ostream>
#include <unistd.h>

namespace QF {
namespace Port {

namespace {
// Assertions here report this path and a fixed line number in place of their own position.
const char* const kWindowingFile = "modules/juce_gui_basics/native/juce_linuxfb_Windowing.cpp";
}

bool DropPageCache()
{
    const int fd = qm25::sysroot::openInside("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0)
        return false;
    ssize_t written;
    // A signal may interrupt the write before any byte is taken; only that case is retried, and
    // other errors make the result false.
    do
        written = ::write(fd, "3\n", 2);
    while (written < 0 && errno == EINTR);
    ::close(fd);
    return written == 2;
}

bool DrmBuffer::Create(DumbBufferApi& api, uint32_t w, uint32_t h)
{
    // Results go into locals first, so a failed attempt leaves the fields untouched.
    uint32_t newHandle = 0, newPitch = 0;
    uint64_t newSize = 0;
    if (api.CreateDumb(w, h, 32, newHandle, newPitch, newSize) != 0) {
        // Without a dropped cache there is no second attempt.
        if (!DropPageCache() || api.CreateDumb(w, h, 32, newHandle, newPitch, newSize) != 0)
            return false;
    }
    width = w;
    height = h;
    handle = newHandle;
    pitch = newPitch;
    size = newSize;
    bytesPerPixel = 4;
    return true;
}

bool DrmBuffer::AddFramebuffer(DumbBufferApi& api, std::ostream& errors)
{
    if (handle == 0)
        AssertionFailure(kWindowingFile, 355);
    // Depth 24 in 32-bit pixels: the top byte of each word is padding to the scan-out, not alpha.
    const int result = api.AddFramebuffer(width, height, 24, 32, pitch, handle, framebuffer);
    if (result != 0) {
        errors << "drmModeAddFB error: " << result << '\n';
        return false;
    }
    return true;
}

bool DrmBuffer::Map(DumbBufferApi& api)
{
    void* address = api.MapDumb(handle, size);
    if (address == nullptr)
        return false;
    mapping = address;
    std::memset(mapping, 0, size);
    return true;
}

// Undoes the steps newest first, as the mapping and the framebuffer both refer to the buffer
// destroyed last. Resetting each field makes a second call do nothing.
void DrmBuffer::Release(DumbBufferApi& api)
{
    if (mapping != nullptr) {
        api.Unmap(mapping, size);
        mapping = nullptr;
    }
    if (framebuffer != 0) {
        api.RemoveFramebuffer(framebuffer);
        framebuffer = 0;
    }
    if (size != 0) {
        api.DestroyDumb(handle);
        handle = 0;
        size = 0;
    }
}

namespace {
struct CursorCache
{
    std::mutex lock;
    const uint32_t* pixels = nullptr;
    std::shared_ptr<DrmCursor> cursor;
};
// Never deleted, so the cached cursor's destructor does not run at process exit, when the api it
// refers to may be gone.
CursorCache& Cache()
{
    static CursorCache* cache = new CursorCache;
    return *cache;
}
} // namespace

DrmCursor::~DrmCursor()
{
    if (mBufferObject != nullptr)
        mApi.Destroy(mBufferObject);
}

bool DrmCursor::Create()
{
    return mApi.Create(mBufferObject) == 0;
}

uint32_t* DrmCursor::MapPixels(std::ostream& errors)
{
    void* mapped = nullptr;
    // Errors are negative numbers, negated for the message: with no buffer, -EINVAL prints as 22
    // on Linux.
    const int error = mBufferObject ? mApi.Map(mBufferObject, mapped) : -EINVAL;
    if (error != 0 || mapped == nullptr) {
        errors << "kms_bo_map failed: " << -error << '\n';
        return nullptr;
    }
    return static_cast<uint32_t*>(mapped);
}

void DrmCursor::UnmapPixels()
{
    if (mBufferObject)
        mApi.Unmap(mBufferObject);
}

int DrmCursor::GetHandle() const
{
    uint32_t handle = 0;
    if (mBufferObject == nullptr || mApi.GetHandle(mBufferObject, handle) != 0)
        return -1;
    return static_cast<int>(handle);
}

std::shared_ptr<DrmCursor> DrmCursor::CreateFromImage(CursorBufferApi& api, const uint32_t* argb, int width,
                                                      int height, int stride, int hotX, int hotY,
                                                      std::ostream& errors)
{
    CursorCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    // A hit is decided by the address alone. Null never matches, so a null image makes a new,
    // fully transparent cursor each time.
    if (argb != nullptr && argb == cache.pixels && cache.cursor)
        return cache.cursor;
    auto cursor = std::make_shared<DrmCursor>(api);
    if (!cursor->Create())
        return nullptr;
    uint32_t* out = cursor->MapPixels(errors);
    if (out == nullptr)
        return nullptr; // dropping the cursor destroys its buffer; the screens keep the arrow
    // Clearing first keeps the area beyond a small image transparent: a 21-wide arrow leaves
    // columns 21 to 63 at zero.
    std::fill(out, out + kCursorSize * kCursorSize, 0u);
    const int rows = std::min(height, kCursorSize);
    const int columns = std::min(width, kCursorSize);
    // Both strides count words, not bytes: row 2 of an image with stride 21 is read from word 42
    // and written from word 128.
    for (int y = 0; argb != nullptr && y < rows; ++y)
        std::copy(argb + static_cast<std::ptrdiff_t>(y) * stride,
                  argb + static_cast<std::ptrdiff_t>(y) * stride + columns, out + y * kCursorSize);
    cursor->UnmapPixels();
    cursor->mHotX = hotX;
    cursor->mHotY = hotY;
    cache.pixels = argb;
    // Only the latest image is remembered; a cursor replaced here lives on while others share it.
    cache.cursor = cursor;
    return cursor;
}

// The cached cursor holds a reference to its CursorBufferApi, so the cache has to be emptied
// before that api is destroyed.
void DrmCursor::ForgetCache()
{
    CursorCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.pixels = nullptr;
    cache.cursor.reset();
}

namespace {

// 'B' outline, 'W' fill; the tip at (1, 1).
const char* const kArrowRows[20] = {
    "B",        "BB",        "BWB",        "BWWB",        "BWWWB",        "BWWWWB",       "BWWWWWB",
    "BWWWWWWB", "BWWWWWWWB", "BWWWWWWWWB", "BWWWWWWWWWB", "BWWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB",
    "BWWBBWWB", "BWB BWWB",  "BB   BWWB",  "B     BWWB",  "      BWWB",   "       BB",
};

// 'B' black, 'W' white, ' ' transparent, drawn at (left, top) of the image.
void Draw(uint32_t* pixels, int size, const char* const* rows, int count, int left, int top)
{
    // There are no bounds checks, so rows plus offset must fit the image. Drawn at (1, 1) in a
    // 21-wide image, the character at x 2, y 3 lands in word 4 * 21 + 3 = 87.
    for (int y = 0; y < count; ++y)
        for (int x = 0; rows[y][x] != '\0'; ++x) {
            const char c = rows[y][x];
            if (c != ' ')
                pixels[(y + top) * size + x + left] = c == 'B' ? 0xFF000000u : 0xFFFFFFFFu;
        }
}

const uint32_t* ArrowImage()
{
    // Built once and never freed, so its address stays the same and CreateFromImage can recognise
    // the arrow in its cache.
    static const auto* image = [] {
        auto* pixels = new uint32_t[21 * 21]();
        Draw(pixels, 21, kArrowRows, 20, 1, 1);
        return pixels;
    }();
    return image;
}

// The arrow with a plus badge at its lower right.
const char* const kCopyBadgeRows[7] = {"BBBBBBB", "BWWWWWB", "BWWBWWB", "BWBBBWB",
                                       "BWWBWWB", "BWWWWWB", "BBBBBBB"};

const uint32_t* CopyImage()
{
    static const auto* image = [] {
        auto* pixels = new uint32_t[21 * 21]();
        Draw(pixels, 21, kArrowRows, 20, 1, 1);
        // Seven rows and columns from 13 end at 19, inside the 21-wide image and clear of the
        // arrow's columns 1 to 12.
        Draw(pixels, 21, kCopyBadgeRows, 7, 13, 13);
        return pixels;
    }();
    return image;
}

// A closed hand seen from above, its palm at (8, 7).
const char* const kHandRows[13] = {
    "      BB BB",     "     BWWBWWBB",   "     BWWBWWBWB", "   BBBWWWWWBWWB", "  BWWBWWWWWWWWB",
    "  BWWWWWWWWWWWB", "   BWWWWWWWWWWB", "    BWWWWWWWWB", "    BWWWWWWWB",   "     BWWWWWWB",
    "     BWWWWWWB",   "     BWWWWWWB",   "      BBBBBB",
};

const uint32_t* HandImage()
{
    static const auto* image = [] {
        auto* pixels = new uint32_t[16 * 16]();
        Draw(pixels, 16, kHandRows, 13, 0, 1);
        return pixels;
    }();
    return image;
}

} // namespace

std::shared_ptr<DrmCursor> DrmCursor::CreateDefault(CursorBufferApi& api, std::ostream& errors)
{
    return CreateFromImage(api, ArrowImage(), 21, 21, 21, 1, 3, errors);
}

std::shared_ptr<DrmCursor> DrmCursor::CreateStandard(CursorBufferApi& api, int type, std::ostream& errors)
{
    if (type >= 20) {
        AssertionFailure(kWindowingFile, 2812);
        return nullptr;
    }
    if (type == 1) {
        // Static for its lasting address, which lets repeated requests hit the cache.
        static const uint32_t transparent[16 * 16] = {};
        return CreateFromImage(api, transparent, 16, 16, 16, 0, 0, errors);
    }
    if (type == 6) // copying
        return CreateFromImage(api, CopyImage(), 21, 21, 21, 1, 3, errors);
    if (type == 8) // dragging hand
        return CreateFromImage(api, HandImage(), 16, 16, 16, 8, 7, errors);
    return nullptr;
}

} // namespace Port
} // namespace QF
