#pragma once

// The board's device nodes that take more than reads and writes: the
// framebuffer, the real-time clock, the I2C bus and the eMMC's size. On the
// board these are kernel requests; with a board root (tests, desktop runs)
// plain files stand in for them, so that nothing reaches the machine's own
// devices.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QF {
namespace KB90 {

struct DateTime
{
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t day = 0;   // of the month
    int32_t month = 0; // 1-12
    int32_t year = 0;  // four digits
};

struct FrameBufferGeometry
{
    uint32_t width = 0, height = 0;
    uint32_t virtualWidth = 0, virtualHeight = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t lineLength = 0; // bytes
};

struct I2CMessage
{
    uint16_t address;
    bool read;
    uint8_t* data;
    uint16_t length;
};

class IBoardDevices
{
public:
    virtual ~IBoardDevices() = default;
    // A descriptor of the board path, or -1 (errno set).
    virtual int Open(const std::string& boardPath, int flags) = 0;
    virtual int Close(int fd) = 0;
    // 0, or the failing request's result.
    virtual int GetFrameBufferGeometry(int fd, FrameBufferGeometry& geometry) = 0;
    // Shared read-write mapping from offset 0; null when it fails.
    virtual void* Map(int fd, size_t length) = 0;
    virtual int Unmap(void* address, size_t length) = 0;
    // Calendar fields as the kernel keeps them (month 0-11, year since 1900).
    virtual int ReadClock(int fd, DateTime& time) = 0;
    virtual int SetClock(int fd, const DateTime& time) = 0;
    // One combined transfer; 0 when every message went through.
    virtual int Transfer(int fd, I2CMessage* messages, int count) = 0;
    virtual int GetBlockDeviceSize(int fd, uint64_t& bytes) = 0;
};

// The kernel's requests; the one used on the board.
IBoardDevices& GetLinuxBoardDevices();
// Plain files under the board root: "dev/fb0" mapped with its geometry in
// "dev/fb0.geometry" ("width height bpp"), the clock as the text
// "YYYY-MM-DD HH:MM:SS", an I2C bus's replies as hex bytes in
// "<node>.reply" with every write appended to "<node>.writes", and a block
// device's size as its file size.
IBoardDevices& GetFileBoardDevices();
// The file-backed layer whenever a board root is set, else the kernel's;
// a test may install its own (null restores the choice).
IBoardDevices& GetBoardDevices();
void SetBoardDevices(IBoardDevices* devices);

// The fixed waits of the board services (mux switching, probes); tests
// install a recorder so that they take no time.
void BoardSleep(uint32_t milliseconds);
using BoardSleepFunction = void (*)(uint32_t milliseconds);
void SetBoardSleepFunction(BoardSleepFunction function);

} // namespace KB90
} // namespace QF
