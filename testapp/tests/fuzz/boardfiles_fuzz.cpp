// What a desktop run's board folder can hold in the files that stand in for
// the board's device requests: the framebuffer's geometry ("dev/fb0.geometry"),
// the real-time clock's text and an I2C bus's replies. The first byte picks
// the file by its value modulo 3 ('f' framebuffer, 'd' date, 'b' bus), the
// rest is its text.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Engine/KB90Common/Board/BoardDevices.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace QF::KB90;

std::string gRoot;

void WriteSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(QByteArray("f800 1280 32\n"));
    seeds.add(QByteArray("f64 8 32"));
    seeds.add(QByteArray("f2147483748 8 32\n"));
    seeds.add(QByteArray("d2024-02-29 23:59:59\n"));
    seeds.add(QByteArray("d1970-01-01 00:00:00"));
    seeds.add(QByteArray("b0A 1b ff 00\n"));
    seeds.add(QByteArray("b"));
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(gRoot + path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The stand-in's node, open, once its file holds the input.
int OpenWith(IBoardDevices& devices, const char* node, const char* file, const uint8_t* data, size_t size)
{
    Write(file, data, size);
    const int fd = devices.Open(node, O_RDWR);
    qm25fuzz::check(fd >= 0, "a stand-in node opens");
    return fd;
}

void Geometry(IBoardDevices& devices, const uint8_t* data, size_t size)
{
    const int fd = OpenWith(devices, "/dev/fb0", "/dev/fb0.geometry", data, size);
    FrameBufferGeometry g;
    if (devices.GetFrameBufferGeometry(fd, g) == 0) {
        const uint64_t bits = uint64_t(g.width) * g.bitsPerPixel;
        qm25fuzz::check(uint64_t(g.lineLength) * 8 <= bits && bits < (uint64_t(g.lineLength) + 1) * 8,
                        "a line holds exactly the bits of its pixels");
        qm25fuzz::check(g.virtualWidth == g.width && g.virtualHeight == g.height,
                        "no virtual area of its own");
    }
    devices.Close(fd);
}

void Clock(IBoardDevices& devices, const uint8_t* data, size_t size)
{
    const int fd = OpenWith(devices, "/dev/rtc0", "/dev/rtc0", data, size);
    DateTime time;
    if (devices.ReadClock(fd, time) == 0) {
        qm25fuzz::check(time.month >= 0 && time.month < 12 && time.day >= 1 && time.day <= 31 &&
                            time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
                            time.second >= 0 && time.second <= 60,
                        "a clock read is a time of day on a day of a month");
        // What is set reads back the same.
        qm25fuzz::check(devices.SetClock(fd, time) == 0, "the clock is set");
        DateTime again;
        qm25fuzz::check(devices.ReadClock(fd, again) == 0 && again.year == time.year &&
                            again.month == time.month && again.day == time.day && again.hour == time.hour &&
                            again.minute == time.minute && again.second == time.second,
                        "a clock set reads back");
    }
    devices.Close(fd);
}

void Bus(IBoardDevices& devices, const uint8_t* data, size_t size)
{
    fs::remove(gRoot + "/dev/i2c-1.writes");
    const int fd = OpenWith(devices, "/dev/i2c-1", "/dev/i2c-1.reply", data, size);
    uint8_t command[2] = {0x12, 0x34};
    uint8_t reply[8] = {};
    I2CMessage messages[] = {{0x2C, false, command, 2}, {0x2C, true, reply, sizeof reply}};
    devices.Transfer(fd, messages, 2);
    devices.Close(fd);
}

void RemoveRoot()
{
    std::error_code ignored;
    fs::remove_all(gRoot, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(WriteSeeds);
    // A board folder of this run's own: the stand-ins are files only there.
    char folder[] = "/tmp/qm25-boardfiles-fuzz-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    gRoot = folder;
    std::atexit(RemoveRoot);
    fs::create_directories(gRoot + "/dev");
    std::ofstream(gRoot + "/dev/fb0");
    std::ofstream(gRoot + "/dev/i2c-1");
    ::setenv("QM25_SYSROOT", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    IBoardDevices& devices = GetFileBoardDevices();
    switch (data[0] % 3) {
    case 0:
        Geometry(devices, data + 1, size - 1);
        break;
    case 1:
        Clock(devices, data + 1, size - 1);
        break;
    default:
        Bus(devices, data + 1, size - 1);
        break;
    }
    return 0;
}
