/*
 * Carries out the port's device calls with libdrm, ioctl and mmap. Open remembers the card's and
 * the RGA descriptor by path, and most other methods work on these two, so the device has to be
 * opened first. Mode setting runs in steps: GetConnector stores the full mode records, BindCrtc
 * picks one for a crtc, and SetCrtc sends it to the card. PageFlip sends a flipper id along, which
 * comes back through HandleDrmEvents when the flip is done. Cursor buffers are built on the dumb
 * buffer methods.
 */
#include "QFFramework/DisplayPort/LinuxDrm.h"

#include "core/sysroot/SysRoot.h"

#include <xf86drm.h>
#include <xf86drmMode.h>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace QF {
namespace Port {

// The record behind the opaque buffer object pointers: made by Create, freed by Destroy. Its
// pixels stay null while the buffer isn't mapped.
struct LinuxDrm::CursorBuffer
{
    uint32_t handle = 0;
    uint32_t pitch = 0;
    uint64_t size = 0;
    void* pixels = nullptr;
};

// What SetCrtc needs for one crtc besides the framebuffer.
struct LinuxDrm::Binding
{
    uint32_t connector = 0;
    drmModeModeInfo mode{};
};

LinuxDrm::LinuxDrm() = default;
// Defined here because the header only declares Binding, and destroying the map's unique_ptrs
// needs the complete type.
LinuxDrm::~LinuxDrm() = default;

// Descriptors of other paths are returned but not remembered; a failure leaves the remembered ones
// as they were.
int LinuxDrm::Open(const std::string& path, bool nonBlocking)
{
    // Device nodes are board paths: under a device folder their links stay in it.
    const int fd = qm25::sysroot::openInside(path, O_RDWR | (nonBlocking ? O_NONBLOCK : 0));
    if (fd >= 0 && path == "/dev/dri/card0")
        mDrmFd = fd;
    if (fd >= 0 && path == "/dev/rga2")
        mRgaFd = fd;
    return fd;
}

void LinuxDrm::Close(int fd)
{
    if (fd < 0)
        return;
    // Forgets the number before closing it: the kernel may give it to the next file opened, and
    // later calls would then reach the wrong one.
    if (fd == mDrmFd)
        mDrmFd = -1;
    if (fd == mRgaFd)
        mRgaFd = -1;
    ::close(fd);
}

int LinuxDrm::GetDumbBufferCap(int drmFd, uint64_t& value)
{
    return drmGetCap(drmFd, DRM_CAP_DUMB_BUFFER, &value);
}

int LinuxDrm::SetMaster(int drmFd)
{
    return drmSetMaster(drmFd);
}

int LinuxDrm::DropMaster(int drmFd)
{
    return drmDropMaster(drmFd);
}

int LinuxDrm::GetConsoleMode(int ttyFd, int& mode)
{
    // Starting from 0 makes mode 0 when the ioctl fails. That is also the value of KD_TEXT, so
    // only the return value tells the two apart.
    long value = 0;
    const int rc = ::ioctl(ttyFd, KDGETMODE, &value);
    mode = static_cast<int>(value);
    return rc < 0 ? -errno : 0;
}

int LinuxDrm::SetConsoleMode(int ttyFd, int mode)
{
    // KDSETMODE takes the mode itself as its argument, not a pointer to it.
    return ::ioctl(ttyFd, KDSETMODE, static_cast<long>(mode)) < 0 ? -errno : 0;
}

int LinuxDrm::CreateCursorDriver(int drmFd)
{
    // Our cursor buffers are dumb buffers of the card itself.
    return drmFd >= 0 ? 0 : -EBADF;
}

void LinuxDrm::DestroyCursorDriver() {}

// ---------------------------------------------------------------------------

bool LinuxDrm::GetResources(std::vector<uint32_t>& connectors, std::vector<uint32_t>& crtcs)
{
    drmModeRes* res = mDrmFd >= 0 ? drmModeGetResources(mDrmFd) : nullptr;
    if (!res)
        return false;
    // The arrays belong to res, so the ids are copied before it is freed.
    connectors.assign(res->connectors, res->connectors + res->count_connectors);
    crtcs.assign(res->crtcs, res->crtcs + res->count_crtcs);
    drmModeFreeResources(res);
    return true;
}

// Asks only whether the kernel answers the plane query; an empty plane list counts as true as
// well.
bool LinuxDrm::HasPlaneResources()
{
    drmModePlaneRes* planes = mDrmFd >= 0 ? drmModeGetPlaneResources(mDrmFd) : nullptr;
    if (!planes)
        return false;
    drmModeFreePlaneResources(planes);
    return true;
}

// Besides filling out, this refreshes the stored mode records of the connector, which BindCrtc
// searches. It therefore has to run for a connector before that connector is bound.
bool LinuxDrm::GetConnector(uint32_t id, DrmConnectorInfo& out)
{
    drmModeConnector* c = mDrmFd >= 0 ? drmModeGetConnector(mDrmFd, id) : nullptr;
    if (!c)
        return false;
    out.id = c->connector_id;
    out.type = c->connector_type;
    out.connected = c->connection == DRM_MODE_CONNECTED;
    out.modes.clear();
    auto& full = mModes[id];
    // A repeated scan replaces the records instead of adding to them.
    full.clear();
    for (int i = 0; i < c->count_modes; ++i) {
        out.modes.push_back({c->modes[i].hdisplay, c->modes[i].vdisplay, c->modes[i].type});
        // DrmModeInfo holds just size and type, while setting a crtc needs the full timings, so
        // the whole record is kept as bytes.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&c->modes[i]);
        full.emplace_back(bytes, bytes + sizeof(drmModeModeInfo));
    }
    out.encoders.assign(c->encoders, c->encoders + c->count_encoders);
    drmModeFreeConnector(c);
    return true;
}

bool LinuxDrm::GetEncoderPossibleCrtcs(uint32_t encoderId, uint32_t& mask)
{
    drmModeEncoder* e = mDrmFd >= 0 ? drmModeGetEncoder(mDrmFd, encoderId) : nullptr;
    if (!e)
        return false;
    // Bit i stands for entry i of the crtc list from GetResources, not for a crtc id: a mask of 5
    // allows the first and the third.
    mask = e->possible_crtcs;
    drmModeFreeEncoder(e);
    return true;
}

// ---------------------------------------------------------------------------

void LinuxDrm::BindCrtc(uint32_t crtc, uint32_t connector, const DrmModeInfo& mode)
{
    // Nothing is sent to the card yet; the choice takes effect with SetCrtc.
    auto binding = std::make_unique<Binding>();
    binding->connector = connector;
    for (const auto& bytes : mModes[connector]) {
        drmModeModeInfo m;
        std::memcpy(&m, bytes.data(), sizeof m);
        // The first match wins, so among modes of equal size and type the connector's own order
        // decides.
        if (m.hdisplay == mode.hdisplay && m.vdisplay == mode.vdisplay && m.type == mode.type) {
            binding->mode = m;
            break;
        }
    }
    // Replaces and frees an earlier binding of the same crtc.
    mBindings[crtc] = std::move(binding);
}

// Needs a BindCrtc for this crtc first and gives -ENOENT otherwise.
int LinuxDrm::SetCrtc(uint32_t crtc, uint32_t framebuffer)
{
    auto it = mBindings.find(crtc);
    if (it == mBindings.end())
        return -ENOENT;
    // libdrm wants a non-const array of connectors; this local serves as an array of one.
    uint32_t connector = it->second->connector;
    return drmModeSetCrtc(mDrmFd, crtc, framebuffer, 0, 0, &connector, 1, &it->second->mode);
}

int LinuxDrm::PageFlip(uint32_t crtc, uint32_t framebuffer, uint32_t flipperId)
{
    // The kernel hands the last argument back with the completion event. An id is used rather than
    // a pointer, so a flipper that is gone by then is just not found.
    return drmModePageFlip(mDrmFd, crtc, framebuffer, DRM_MODE_PAGE_FLIP_EVENT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(flipperId)));
}

int LinuxDrm::SetCursor(uint32_t crtc, uint32_t handle, uint32_t width, uint32_t height, int32_t hotX,
                        int32_t hotY)
{
    // The hot spot is given relative to the cursor image; a handle of 0 takes the cursor off the
    // crtc.
    return drmModeSetCursor2(mDrmFd, crtc, handle, width, height, hotX, hotY);
}

int LinuxDrm::MoveCursor(uint32_t crtc, int x, int y)
{
    return drmModeMoveCursor(mDrmFd, crtc, x, y);
}

namespace {
FlipperRegistry* gHandlingRegistry = nullptr; // set only while HandleDrmEvents runs

// libdrm passes a handler only the user data of the flip, so the registry has to come through the
// global. Calls of HandleDrmEvents must therefore not overlap.
void PageFlipDone(int, unsigned int, unsigned int, unsigned int, void* userData)
{
    // The user data is a live-flipper id, checked against the registry.
    if (gHandlingRegistry)
        if (PageFlipper* flipper =
                gHandlingRegistry->Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData))))
            flipper->PageFlipped();
}
} // namespace

bool LinuxDrm::HandleDrmEvents(FlipperRegistry& registry)
{
    if (mDrmFd < 0)
        return false;
    drmEventContext context{};
    // The version tells libdrm which handler fields are filled in; page_flip_handler exists from 2
    // on.
    context.version = 2;
    context.page_flip_handler = PageFlipDone;
    gHandlingRegistry = &registry;
    // Reads the waiting events and calls PageFlipDone for each completed flip before it returns,
    // so the registry is needed only during this call.
    const int rc = drmHandleEvent(mDrmFd, &context);
    gHandlingRegistry = nullptr;
    if (rc != 0) {
        std::fprintf(stderr, "drmHandleEvent failed: %d\n", rc);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

int LinuxDrm::CreateDumb(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t& handle,
                         uint32_t& pitch, uint64_t& size)
{
    drm_mode_create_dumb request{};
    request.width = width;
    request.height = height;
    request.bpp = bitsPerPixel;
    const int rc = drmIoctl(mDrmFd, DRM_IOCTL_MODE_CREATE_DUMB, &request);
    if (rc < 0)
        return -errno;
    handle = request.handle;
    // The driver chooses the pitch and may pad rows: 64 pixels of 32 bits need 256 bytes, but the
    // pitch can be larger. Rows have to be stepped by pitch, not by width.
    pitch = request.pitch;
    size = request.size;
    return 0;
}

int LinuxDrm::DestroyDumb(uint32_t handle)
{
    drm_mode_destroy_dumb request{};
    request.handle = handle;
    return drmIoctl(mDrmFd, DRM_IOCTL_MODE_DESTROY_DUMB, &request) < 0 ? -errno : 0;
}

int LinuxDrm::AddFramebuffer(uint32_t width, uint32_t height, uint8_t depth, uint8_t bitsPerPixel,
                             uint32_t pitch, uint32_t handle, uint32_t& framebuffer)
{
    return drmModeAddFB(mDrmFd, width, height, depth, bitsPerPixel, pitch, handle, &framebuffer);
}

int LinuxDrm::RemoveFramebuffer(uint32_t framebuffer)
{
    return drmModeRmFB(mDrmFd, framebuffer);
}

// The ioctl returns an offset that merely identifies the buffer to mmap on the card's descriptor.
// Both kinds of failure come back as null, so callers needn't know MAP_FAILED.
void* LinuxDrm::MapDumb(uint32_t handle, uint64_t size)
{
    drm_mode_map_dumb request{};
    request.handle = handle;
    if (drmIoctl(mDrmFd, DRM_IOCTL_MODE_MAP_DUMB, &request) < 0)
        return nullptr;
    void* mapping =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mDrmFd, static_cast<off_t>(request.offset));
    return mapping == MAP_FAILED ? nullptr : mapping;
}

void LinuxDrm::Unmap(void* mapping, uint64_t size)
{
    if (mapping)
        ::munmap(mapping, size);
}

// ---------------------------------------------------------------------------

int LinuxDrm::Create(void*& bufferObject)
{
    // The unique_ptr frees the record if the buffer can't be made. After the release below the
    // caller owns it and has to pass it to Destroy.
    auto buffer = std::make_unique<CursorBuffer>();
    const int rc = CreateDumb(kCursorSize, kCursorSize, 32, buffer->handle, buffer->pitch, buffer->size);
    if (rc != 0)
        return rc;
    bufferObject = buffer.release();
    return 0;
}

int LinuxDrm::GetHandle(void* bufferObject, uint32_t& handle)
{
    if (!bufferObject)
        return -EINVAL;
    handle = static_cast<CursorBuffer*>(bufferObject)->handle;
    return 0;
}

int LinuxDrm::Map(void* bufferObject, void*& pixels)
{
    auto* buffer = static_cast<CursorBuffer*>(bufferObject);
    if (!buffer)
        return -EINVAL;
    // Mapped at the first request and then reused: a second Map returns the same address. Nothing
    // is counted, so a single Unmap ends it for all users.
    if (!buffer->pixels)
        buffer->pixels = MapDumb(buffer->handle, buffer->size);
    if (!buffer->pixels)
        return -errno ? -errno : -EIO;
    pixels = buffer->pixels;
    return 0;
}

void LinuxDrm::Unmap(void* bufferObject)
{
    auto* buffer = static_cast<CursorBuffer*>(bufferObject);
    if (buffer && buffer->pixels) {
        Unmap(buffer->pixels, buffer->size);
        // Makes a second Unmap harmless and lets a later Map create a new mapping.
        buffer->pixels = nullptr;
    }
}

void LinuxDrm::Destroy(void* bufferObject)
{
    auto* buffer = static_cast<CursorBuffer*>(bufferObject);
    if (!buffer)
        return;
    // Unmapping comes first because it reads the address and size from the record deleted below.
    Unmap(bufferObject);
    DestroyDumb(buffer->handle);
    delete buffer;
}

// ---------------------------------------------------------------------------

int LinuxDrm::ExportDmaBuf(uint32_t gemHandle, int& fd)
{
    // The new descriptor belongs to the caller, who gives it back with CloseFd; it shares the
    // buffer rather than copying it.
    return drmPrimeHandleToFD(mDrmFd, gemHandle, DRM_CLOEXEC | DRM_RDWR, &fd);
}

int LinuxDrm::Import(Rga2::Import& request)
{
    return ::ioctl(mRgaFd, Rga2::kImport, &request) < 0 ? -errno : 0;
}

int LinuxDrm::SubmitJob(const Rga2::Job& job)
{
    // The ioctl gets a copy, so the caller's const job can't be changed through the pointer.
    Rga2::Job copy = job;
    return ::ioctl(mRgaFd, Rga2::kSubmitJob, &copy) < 0 ? -errno : 0;
}

int LinuxDrm::Release(const Rga2::Release& request)
{
    Rga2::Release copy = request;
    return ::ioctl(mRgaFd, Rga2::kRelease, &copy) < 0 ? -errno : 0;
}

// Unlike Close, this doesn't reset the remembered descriptors, so it suits exported buffers but
// not the card or the RGA device.
void LinuxDrm::CloseFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace Port
} // namespace QF
