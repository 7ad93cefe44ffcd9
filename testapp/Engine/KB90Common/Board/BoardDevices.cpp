#include "Engine/KB90Common/Board/BoardDevices.h"

#include "core/sysroot/SysRoot.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/fs.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/rtc.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace QF {
namespace KB90 {

namespace {

class LinuxBoardDevices : public IBoardDevices
{
public:
    int Open(const std::string& boardPath, int flags) override
    {
        return ::open(boardPath.c_str(), flags | O_CLOEXEC);
    }
    int Close(int fd) override { return ::close(fd); }
    int GetFrameBufferGeometry(int fd, FrameBufferGeometry& geometry) override
    {
        fb_var_screeninfo var{};
        fb_fix_screeninfo fix{};
        int result = ::ioctl(fd, FBIOGET_VSCREENINFO, &var);
        if (result != 0)
            return result;
        if ((result = ::ioctl(fd, FBIOGET_FSCREENINFO, &fix)) != 0)
            return result;
        geometry.width = var.xres;
        geometry.height = var.yres;
        geometry.virtualWidth = var.xres_virtual;
        geometry.virtualHeight = var.yres_virtual;
        geometry.bitsPerPixel = var.bits_per_pixel;
        geometry.lineLength = fix.line_length;
        return 0;
    }
    void* Map(int fd, size_t length) override
    {
        void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        return address == MAP_FAILED ? nullptr : address;
    }
    int Unmap(void* address, size_t length) override { return ::munmap(address, length); }
    int ReadClock(int fd, DateTime& time) override
    {
        rtc_time value{};
        const int result = ::ioctl(fd, RTC_RD_TIME, &value);
        if (result == 0)
            time = {value.tm_sec, value.tm_min, value.tm_hour, value.tm_mday, value.tm_mon, value.tm_year};
        return result;
    }
    int SetClock(int fd, const DateTime& time) override
    {
        rtc_time value{};
        value.tm_sec = time.second;
        value.tm_min = time.minute;
        value.tm_hour = time.hour;
        value.tm_mday = time.day;
        value.tm_mon = time.month;
        value.tm_year = time.year;
        return ::ioctl(fd, RTC_SET_TIME, &value);
    }
    int Transfer(int fd, I2CMessage* messages, int count) override
    {
        std::vector<i2c_msg> kernel(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            kernel[i] = {messages[i].address, static_cast<__u16>(messages[i].read ? I2C_M_RD : 0),
                         messages[i].length, messages[i].data};
        i2c_rdwr_ioctl_data data{kernel.data(), static_cast<__u32>(count)};
        return ::ioctl(fd, I2C_RDWR, &data) < 0 ? -1 : 0;
    }
    int GetBlockDeviceSize(int fd, uint64_t& bytes) override { return ::ioctl(fd, BLKGETSIZE64, &bytes); }
};

std::string PathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::string ReadSide(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char chunk[1024];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

class FileBoardDevices : public IBoardDevices
{
public:
    int Open(const std::string& boardPath, int flags) override
    {
        return qm25::sysroot::openInside(boardPath, flags);
    }
    int Close(int fd) override { return ::close(fd); }
    int GetFrameBufferGeometry(int fd, FrameBufferGeometry& geometry) override
    {
        std::istringstream text(ReadSide(PathOf(fd) + ".geometry"));
        uint32_t width = 0, height = 0, bpp = 0;
        if (!(text >> width >> height >> bpp)) {
            errno = ENOTTY;
            return -1;
        }
        // A line the kernel could not describe in 32 bits is no framebuffer's.
        const uint64_t line = uint64_t(width) * bpp / 8;
        if (line > UINT32_MAX) {
            errno = EINVAL;
            return -1;
        }
        geometry = {width, height, width, height, bpp, static_cast<uint32_t>(line)};
        return 0;
    }
    void* Map(int fd, size_t length) override
    {
        // The file is the framebuffer's memory: as long as the mapping.
        struct stat status;
        if (::fstat(fd, &status) != 0 ||
            (static_cast<size_t>(status.st_size) < length && ::ftruncate(fd, length) != 0))
            return nullptr;
        void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        return address == MAP_FAILED ? nullptr : address;
    }
    int Unmap(void* address, size_t length) override { return ::munmap(address, length); }
    int ReadClock(int fd, DateTime& time) override
    {
        std::string text;
        char chunk[128];
        ssize_t n;
        ::lseek(fd, 0, SEEK_SET);
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
        DateTime value;
        // Four-digit years and calendar fields only, as the kernel's clock keeps them.
        if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &value.year, &value.month, &value.day, &value.hour,
                        &value.minute, &value.second) != 6 ||
            value.year < 0 || value.year > 9999 || value.month < 1 || value.month > 12 || value.day < 1 ||
            value.day > 31 || value.hour < 0 || value.hour > 23 || value.minute < 0 || value.minute > 59 ||
            value.second < 0 || value.second > 60) {
            errno = EINVAL;
            return -1;
        }
        value.year -= 1900;
        value.month -= 1;
        time = value;
        return 0;
    }
    int SetClock(int fd, const DateTime& time) override
    {
        char text[64];
        const int length =
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d\n", time.year + 1900,
                          time.month + 1, time.day, time.hour, time.minute, time.second);
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<size_t>(length), 0) != length)
            return -1;
        return 0;
    }
    int Transfer(int fd, I2CMessage* messages, int count) override
    {
        const std::string path = PathOf(fd);
        std::istringstream reply(ReadSide(path + ".reply"));
        std::vector<uint8_t> bytes;
        for (unsigned value; reply >> std::hex >> value;)
            bytes.push_back(static_cast<uint8_t>(value));
        // Without replies the bus answers nothing: every transfer fails.
        if (bytes.empty()) {
            errno = EIO;
            return -1;
        }
        std::string log;
        size_t next = 0;
        for (int i = 0; i < count; ++i) {
            char line[16];
            std::snprintf(line, sizeof line, "%02X:", messages[i].address);
            log += line;
            for (uint16_t b = 0; b < messages[i].length; ++b) {
                if (messages[i].read)
                    messages[i].data[b] = next < bytes.size() ? bytes[next++] : 0;
                else {
                    std::snprintf(line, sizeof line, " %02X", messages[i].data[b]);
                    log += line;
                }
            }
            log += messages[i].read ? " read\n" : "\n";
        }
        const int out = ::open((path + ".writes").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            if (::write(out, log.data(), log.size()) < 0) {
            }
            ::close(out);
        }
        return 0;
    }
    int GetBlockDeviceSize(int fd, uint64_t& bytes) override
    {
        struct stat status;
        if (::fstat(fd, &status) != 0)
            return -1;
        bytes = static_cast<uint64_t>(status.st_size);
        return 0;
    }
};

std::atomic<IBoardDevices*> gInstalled{nullptr};
std::atomic<BoardSleepFunction> gSleep{nullptr};

} // namespace

IBoardDevices& GetLinuxBoardDevices()
{
    static LinuxBoardDevices devices;
    return devices;
}

IBoardDevices& GetFileBoardDevices()
{
    static FileBoardDevices devices;
    return devices;
}

IBoardDevices& GetBoardDevices()
{
    if (IBoardDevices* installed = gInstalled.load())
        return *installed;
    return qm25::sysroot::root().empty() ? GetLinuxBoardDevices() : GetFileBoardDevices();
}

void SetBoardDevices(IBoardDevices* devices)
{
    gInstalled.store(devices);
}

void BoardSleep(uint32_t milliseconds)
{
    if (BoardSleepFunction sleep = gSleep.load())
        sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetBoardSleepFunction(BoardSleepFunction function)
{
    gSleep.store(function);
}

} // namespace KB90
} // namespace QF
