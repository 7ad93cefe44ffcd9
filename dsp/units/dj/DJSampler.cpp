#include "DJSampler.h"

#include "DJStretcher.h"
#include "patch/X7PartTable.h"
#include "patch/X7Patch.h"
#include "tables/UnitTables.h"

#include <dsp/wzStreamInfo.h>

#include <algorithm>
#include <cstring>

DJSampler::DJSampler(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJSampler);
    const int block = streamInfo ? streamInfo->blockSize() : 1024;
    m_padL.assign(size_t(std::max(block, 1)), 0.0f);
    m_padR.assign(size_t(std::max(block, 1)), 0.0f);
    for (int b = 0; b < Buses; ++b)
        m_busGain[size_t(b)] = value(BusLevel + b);
}

DJSampler::~DJSampler() = default;

void DJSampler::setPad(int index, DJStretcher* pad)
{
    if (index < 0 || index >= Pads)
        return;
    m_pads[size_t(index)] = pad;
    for (int g = Play; g < Tempo; g += Pads)
        forward(g + index, value(g + index));
}

void DJSampler::findPads()
{
    if (!m_patch)
        return;
    for (int i = 0; i < Pads; ++i) {
        if (m_pads[size_t(i)])
            continue;
        const X7PartRecord* rec = m_patch->part(i + 1);
        if (auto* pad = rec ? dynamic_cast<DJStretcher*>(rec->unit) : nullptr)
            setPad(i, pad);
    }
}

bool DJSampler::setStreamInfo(wzStreamInfo* info)
{
    findPads();
    if (info) {
        const size_t block = size_t(std::max(info->blockSize(), 1));
        m_padL.assign(block, 0.0f);
        m_padR.assign(block, 0.0f);
        for (int b = 0; b < Buses; ++b)
            m_busGain[size_t(b)] = value(BusLevel + b);
    }
    return wzDSP::setStreamInfo(info);
}

// The per-pad rows of the grid map onto the pad's own parameters.
void DJSampler::forward(int index, float v)
{
    if (index < Play || index >= Tempo)
        return;
    const int group = (index - Play) / Pads;
    DJStretcher* p = m_pads[size_t((index - Play) % Pads)];
    if (!p)
        return;
    switch (group) {
    case 0:
        p->setParameterValue(DJStretcher::Play, v > 0.5f ? 1.0f : 0.0f);
        break;
    case 1:
        p->setParameterValue(DJStretcher::Level, v);
        break;
    case 2:
        p->setParameterValue(DJStretcher::Silent, v);
        break;
    case 3:
        p->setParameterValue(DJStretcher::Pitch, v);
        break;
    case 4:
        p->setParameterValue(DJStretcher::LoopMode, v);
        break;
    default:
        break; // the pad does not model the rest yet
    }
}

void DJSampler::setParameterValue(int index, float v)
{
    if (index >= Play && index < Level)
        v = v > 0.0f ? 1.0f : 0.0f; // any press velocity starts the pad
    forward(index, v);
    wzDSP::setParameterValue(index, v);
    // A pad refuses Play without a playable sample; the grid shows what the pad did.
    if (index >= Play && index < Level && v > 0.5f) {
        DJStretcher* p = m_pads[size_t(index - Play)];
        if (p && p->getParameterValue(DJStretcher::Play) <= 0.0f)
            wzDSP::setParameterValue(index, 0.0f);
    }
}

bool DJSampler::setChunk(uint32_t id, const void* data, int size)
{
    auto padOf = [this](uint32_t base, uint32_t id) -> DJStretcher* { return m_pads[size_t(id - base)]; };
    auto mirror = [this](int i, DJStretcher* p) {
        wzDSP::setParameterValue(Tempo + i, p->getParameterValue(DJStretcher::Tempo));
        wzDSP::setParameterValue(BarLength + i, p->getParameterValue(DJStretcher::BarLength));
        wzDSP::setParameterValue(Length + i, p->getParameterValue(DJStretcher::Length));
    };
    if (id >= LoadKeep && id < LoadKeep + Pads) {
        DJStretcher* p = padOf(LoadKeep, id);
        if (!p)
            return true;
        const bool ok = p->setChunk(DJStretcher::ContentPath, data, size);
        mirror(int(id - LoadKeep), p);
        return ok;
    }
    if (id >= LoadFresh && id < LoadFresh + Pads) {
        const int i = int(id - LoadFresh);
        DJStretcher* p = m_pads[size_t(i)];
        if (!p || size < 3)
            return true;
        setParameterValue(Play + i, 0.0f);
        setParameterValue(Loop + i, 1.0f);
        setParameterValue(Level + i, DefaultLevel);
        setParameterValue(Pitch + i, 0.5f);
        const bool ok = p->setChunk(DJStretcher::FreshContent, data, size);
        mirror(i, p);
        return ok;
    }
    if (id >= TriggerPad && id < TriggerPad + Pads) {
        DJStretcher* p = padOf(TriggerPad, id);
        return p ? p->setChunk(DJStretcher::Trigger, data, size) : true;
    }
    if (id >= StopPad && id < StopPad + Pads) {
        const int i = int(id - StopPad);
        DJStretcher* p = m_pads[size_t(i)];
        if (!p)
            return true;
        m_values[size_t(Play + i)].store(0.0f, std::memory_order_relaxed);
        p->setChunk(DJStretcher::Stop, nullptr, 0);
        return true;
    }
    if (id == x7Tag("X7zz")) {
        // Every voice goes: the deck lost its source. Answered false as the patch expects.
        for (int i = 0; i < Pads; ++i) {
            m_values[size_t(Play + i)].store(0.0f, std::memory_order_relaxed);
            if (DJStretcher* p = m_pads[size_t(i)])
                p->setChunk(DJStretcher::Stop, nullptr, 0);
        }
        return false;
    }
    return X7MidiPart::setChunk(id, data, size);
}

const void* DJSampler::getChunk(uint32_t id, int& size)
{
    struct Range
    {
        uint32_t base, padChunk;
    };
    for (const Range r :
         {Range{PadPath, DJStretcher::ContentPath}, Range{PadHasSample, DJStretcher::HasSample},
          Range{PadMayLoop, DJStretcher::MayLoop}, Range{PadPathGiven, DJStretcher::PathGiven}}) {
        if (id >= r.base && id < r.base + Pads) {
            DJStretcher* p = m_pads[size_t(id - r.base)];
            if (!p) {
                size = 0;
                return nullptr;
            }
            return p->getChunk(r.padChunk, size);
        }
    }
    return X7MidiPart::getChunk(id, size);
}

void DJSampler::renderPad(int i, float** outputs, int frames)
{
    DJStretcher* p = m_pads[size_t(i)];
    float* padOut[2] = {m_padL.data(), m_padR.data()};
    int padFlags = wzDSP::OutputSilent;
    p->process(nullptr, padOut, frames, &padFlags, 0);
    if (padFlags & wzDSP::OutputSilent)
        return;
    const int bus = i % Buses;
    const float busGain = m_busGain[size_t(bus)];
    const int pair = value(BusFXOn + bus) > 0.5f ? 0 : 2;
    const bool cue = value(BusCue + bus) > 0.5f;
    for (int f = 0; f < frames; ++f) {
        const float l = m_padL[size_t(f)];
        const float r = m_padR[size_t(f)];
        outputs[pair][f] += l * busGain;
        outputs[pair + 1][f] += r * busGain;
        if (cue) {
            // The cue hears the pad whatever the bus level, at half so it never clips the phones.
            outputs[4][f] += 0.5f * l;
            outputs[5][f] += 0.5f * r;
        }
    }
}

void DJSampler::process(float**, float** outputs, int frames, int* flags, int)
{
    for (int c = 0; c < Channels; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
    if (flags)
        *flags &= ~wzDSP::OutputSilent;
    if (frames > int(m_padL.size()))
        frames = int(m_padL.size()); // never past the buffers sized at stream set-up
    for (int b = 0; b < Buses; ++b)
        m_busGain[size_t(b)] = value(BusLevel + b);
    // GlobalPlay follows the pads: on once the idle pass saw one running, off when none does.
    const bool running = m_anyRunning.load(std::memory_order_relaxed);
    if (running != (value(GlobalPlay) > 0.5f))
        wzDSP::setParameterValue(GlobalPlay, running ? 1.0f : 0.0f);
    for (int i = 0; i < Pads; ++i)
        if (m_pads[size_t(i)])
            renderPad(i, outputs, frames);
}

void DJSampler::idle()
{
    bool any = false;
    for (int i = 0; i < Pads; ++i) {
        DJStretcher* p = m_pads[size_t(i)];
        const float running = p && p->running() ? 1.0f : 0.0f;
        if (value(Running + i) != running)
            wzDSP::setParameterValue(Running + i, running);
        any = any || running > 0.0f;
        if (p && !p->running() && value(Play + i) > 0.5f &&
            p->getParameterValue(DJStretcher::LoopMode) <= 0.5f)
            wzDSP::setParameterValue(Play + i, 0.0f); // a one-shot that played out is off again
    }
    m_anyRunning.store(any, std::memory_order_relaxed);
}
