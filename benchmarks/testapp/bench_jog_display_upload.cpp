// The jog-wheel display's artwork upload: 7-bit packing of the largest
// image (goal: under 5 ms) and every message of a 20,589-byte image (goal:
// under 1 ms), each against a plain copy of the same bytes in the same run.
#include "testapp/Engine/KB90Common/JogWheelDisplayMidiProtocol.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Image(size_t size)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 37 + 11);
    return image;
}

void BM_PackBytesTo7Bit_262144(benchmark::State& state)
{
    const std::vector<uint8_t> image = Image(262144);
    for (auto _ : state) {
        QF::MidiMessage packed;
        QF::PackBytesTo7Bit(image.data(), static_cast<uint32_t>(image.size()), packed);
        benchmark::DoNotOptimize(packed.GetData());
    }
}
BENCHMARK(BM_PackBytesTo7Bit_262144)->Unit(benchmark::kMillisecond);

void BM_UploadMessages_20589(benchmark::State& state)
{
    const std::vector<uint8_t> image = Image(20589);
    QF::MidiPortProperties port;
    port.manufacturerID = {0x00, 0x02, 0x0B};
    port.deviceID = 0x01;
    port.productID = 0x0A;
    QF::JogWheelDisplayMidiProtocol protocol;
    protocol.SetPortProperties(port);
    for (auto _ : state) {
        uint32_t checksum = 0;
        QF::MidiMessage begin = protocol.CreateBeginAlbumArtworkPNGUpload(static_cast<uint32_t>(image.size()));
        QF::Array<QF::MidiMessage> data =
            protocol.CreateUploadAlbumArtworkPNGData(image.data(), static_cast<uint32_t>(image.size()), checksum);
        QF::MidiMessage commit = protocol.CreateCommitAlbumArtworkPNGUpload(1, checksum);
        benchmark::DoNotOptimize(begin.GetData());
        benchmark::DoNotOptimize(data.GetData());
        benchmark::DoNotOptimize(commit.GetData());
    }
}
BENCHMARK(BM_UploadMessages_20589)->Unit(benchmark::kMicrosecond);

void BM_Baseline_Copy262144(benchmark::State& state)
{
    const std::vector<uint8_t> image = Image(262144);
    std::vector<uint8_t> out(image.size() * 8 / 7 + 1);
    for (auto _ : state) {
        std::memcpy(out.data(), image.data(), image.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Baseline_Copy262144)->Unit(benchmark::kMillisecond);

} // namespace
