// The uniform step of the beat markers' draws (goal: 200 visible markers under 1 ms a frame),
// into a sink that keeps the values as a program would, without a GL context. The markers
// alternate as a grid does: three beats, then a downbeat.

#include "gui/waveform/WaveFormMaterials.h"
#include "gui/waveform/tests/WaveformFixtures.h"

#include <QMatrix4x4>
#include <QVector4D>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace {

class StoringSink final : public waveform::UniformSink
{
public:
    void setMatrix(int location, const QMatrix4x4& value) override
    {
        matrices[std::size_t(location)] = value;
    }
    void setFloat(int location, float value) override { floats[std::size_t(location)] = value; }
    void setInt(int location, int value) override { floats[std::size_t(location)] = float(value); }
    void setVector(int location, const QVector4D& value) override { vectors[std::size_t(location)] = value; }

    std::array<QMatrix4x4, 9> matrices;
    std::array<float, 9> floats{};
    std::array<QVector4D, 9> vectors;
};

void BM_BeatMarkersUpdateState(benchmark::State& state)
{
    const int markers = int(state.range(0));
    std::vector<std::unique_ptr<WaveFormBeatMaterial>> materials;
    for (int i = 0; i < markers; ++i) {
        auto material = std::make_unique<WaveFormBeatMaterial>();
        material->isDownBeat = i % 4 == 0;
        material->markerWidth = material->isDownBeat ? 6.0f : 3.0f;
        material->markerColor = material->isDownBeat ? QColor(Qt::red) : QColor(Qt::white);
        materials.push_back(std::move(material));
    }
    const waveform::BeatUniforms uniforms = waveformtest::numberedBeatUniforms();
    StoringSink sink;
    QMatrix4x4 matrix;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const WaveFormBeatMaterial* previous = nullptr;
        for (int i = 0; i < markers; ++i) {
            // Each marker sits under a transform of its own: the matrix is dirty every draw.
            matrix(0, 3) = float(i);
            waveform::updateBeatUniforms(sink, uniforms, &matrix, i == 0, *materials[std::size_t(i)],
                                         previous);
            previous = materials[std::size_t(i)].get();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(sink.floats.data());
    }
    state.counters["goal_share"] = seconds / double(state.iterations()) / 0.001;
}
BENCHMARK(BM_BeatMarkersUpdateState)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
