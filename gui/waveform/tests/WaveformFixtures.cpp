/*
 * Builds the test data the waveform tests share: a one-tempo beat grid and a set of uniform
 * locations that all differ, so each can be told apart.
 */
#include "gui/waveform/tests/WaveformFixtures.h"

namespace waveformtest {

FakeTrackData::FakeTrackData() = default;

vey::refptr<BeatGrid> constantGrid(double bpm, int beats, double rate)
{
    BeatAnchorCollection::Anchors anchors(2);
    anchors[0].samplePosition = 0.0;
    anchors[0].beatNumber = 0;
    anchors[0].beatsToNext = uint32_t(beats);
    // The closing anchor, beats converted to samples: 64 beats at 120 BPM last 32 seconds, 1411200
    // samples at 44.1 kHz.
    anchors[1].samplePosition = double(beats) * 60.0 / bpm * rate;
    anchors[1].beatNumber = beats;
    auto grid = vey::makeRefcounted<BeatGrid>(anchors, rate, anchors[1].samplePosition);
    grid->anchors.referenceAnchors = anchors;
    return grid;
}

waveform::BeatUniforms numberedBeatUniforms()
{
    waveform::BeatUniforms u;
    int next = 0;
    for (int* location : {&u.matrix, &u.opacity, &u.markerColor, &u.isDownBeat, &u.isManualAnchor,
                          &u.markerWidth, &u.markerLineGapSize, &u.markerLineWidth, &u.markerSmoothPower})
        *location = next++;
    return u;
}

} // namespace waveformtest
