#pragma once

// What the clip deck's tests share: constant-level sample files and a deck whose sampler unit
// and pads are real.

#include "engine/tests/EngineRig.h"

#include <dsp/content/X7ContentCache.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7File.h>
#include <engine/root/DeckControl.h>
#include <engine/sampler/DJSamplerControl.h>
#include <dsp/units/dj/DJSampler.h>
#include <dsp/units/dj/DJStretcher.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace enginetest {

// Mono 16-bit WAV of a constant level, so that the rendered value says the gain; its folder
// is made first.
inline QString writeWav(const QString& path, int frames, int16_t level)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(frames) * 2;
    f.write("RIFF");
    s << quint32(36 + dataBytes);
    f.write("WAVEfmt ");
    s << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2)
      << quint16(16);
    f.write("data");
    s << dataBytes;
    for (int i = 0; i < frames; ++i)
        s << qint16(level);
    return path;
}

// A real sampler unit and its sixteen pads, the pads reading through the cache, for a deck's
// sampler to be given (a channel's patch gives it one in the player).
struct SamplerUnit
{
    static constexpr int Block = 256;

    explicit SamplerUnit(X7PathHandler* handler = new DefaultX7PathHandler) : cache(handler) {}

    void build()
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(Block);
        unit = std::make_unique<DJSampler>(nullptr, &stream);
        for (int i = 0; i < DJSampler::Pads; ++i) {
            padUnits.push_back(std::make_unique<DJStretcher>(nullptr, &stream));
            padUnits.back()->setContentCache(&cache);
            unit->setPad(i, padUnits.back().get());
        }
        unit->setStreamInfo(&stream);
    }
    // One block of the unit; the first channel's middle frame, which a constant-level file
    // makes the gain.
    float render()
    {
        std::vector<std::vector<float>> out(DJSampler::Channels, std::vector<float>(Block));
        float* o[DJSampler::Channels];
        for (int c = 0; c < DJSampler::Channels; ++c)
            o[c] = out[size_t(c)].data();
        int flags = 0;
        unit->process(nullptr, o, Block, &flags, 0);
        return out[0][Block / 2];
    }

    X7ContentCache cache;
    wzStreamInfo stream;
    std::vector<std::unique_ptr<DJStretcher>> padUnits;
    std::unique_ptr<DJSampler> unit;
};

// One deck whose sampler unit and sixteen pads are real.
struct SamplerUnitRig : EngineRig, SamplerUnit
{
    explicit SamplerUnitRig(X7PathHandler* handler = new DefaultX7PathHandler)
        : EngineRig({1, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, {}}), SamplerUnit(handler)
    {
    }
    ~SamplerUnitRig()
    {
        // The pads let go of the rig's unit before it goes; the engine's deck outlives it.
        if (sampler)
            sampler->attachSampler(nullptr);
        sampler.reset();
    }

    // Builds the unit and its pads, hands them to the deck's sampler and makes the deck play
    // its clip deck (off the channel a pad takes no new sample).
    void attachUnit()
    {
        build();
        sampler = engine->decks()[0]->sampler();
        if (sampler)
            sampler->attachSampler(unit.get());
        deckprops::setSelectedIndex(map->findProperty("/Engine/Deck1/Type").get(), DeckControl::ClipDeckType);
        engine->idle();
    }
    Property* pad(int p, const char* name) const
    {
        return map->findProperty(QStringLiteral("/Engine/Deck1/Sampler/Pad%1/%2").arg(p).arg(name)).get();
    }

    vey::refptr<DJSamplerControl> sampler;
};

} // namespace enginetest
