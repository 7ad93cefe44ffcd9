/*
 * Drives a pool synthesiser block by block without a whole patch around it. The caller attaches
 * the unit to the patch member first, then sends notes and renders. Both calls use offset 0, so a
 * note sent before a block counts from its start.
 */
#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/X7Voice.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// A voice pool and a stereo block of Frames for a pool synthesiser, as a patch gives them.
template <int Frames> struct PoolSynthHost
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    std::vector<float> l = std::vector<float>(Frames), r = std::vector<float>(Frames);
    // The patch only borrows the pool; the unique pointer keeps ownership.
    PoolSynthHost() { patch.pool = manager.get(); }
    void send(wzDSP& unit, uint8_t status, uint8_t note, uint8_t velocity)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, note, velocity);
        unit.midiEvent(&e, 0);
    }
    void block(wzDSP& unit)
    {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* o[2] = {l.data(), r.data()};
        int flags = wzDSP::OutputSilent;
        unit.process(nullptr, o, Frames, &flags, 0);
        benchmark::DoNotOptimize(l.data());
    }
};
