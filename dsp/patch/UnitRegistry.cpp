#include "UnitRegistry.h"

#include "tables/UnitTables.h"

#include "units/X7Effect.h"
#include "units/X7MidiPart.h"
#include "units/X7Part.h"
#include "units/dj/DJDualFilter.h"
#include "units/dj/DJRiser.h"
#include "units/dj/DJSampler.h"
#include "units/dj/DJStretcher.h"
#include "units/dj/Drop.h"
#include "units/dj/RiserSynth.h"
#include "units/dj/Scratcher.h"
#include "units/dj/SlicePlayer.h"
#include "units/dj/Stretcher.h"
#include "units/effects/AmpSimulator.h"
#include "units/effects/AudioInput.h"
#include "units/effects/AudioRecorder.h"
#include "units/effects/BeatCutter.h"
#include "units/effects/ChannelRouter.h"
#include "units/effects/ChordDisplay.h"
#include "units/effects/Chorus.h"
#include "units/effects/Compressor.h"
#include "units/effects/ConvolutionLeslie.h"
#include "units/effects/DeEsser.h"
#include "units/effects/Decimator.h"
#include "units/effects/Delay.h"
#include "units/effects/Distortion.h"
#include "units/effects/Dyn3Compressor.h"
#include "units/effects/DynamicDelay.h"
#include "units/effects/EconomyReverb.h"
#include "units/effects/Enhancer.h"
#include "units/effects/Ensemble.h"
#include "units/effects/FilterTapDelay.h"
#include "units/effects/Flanger.h"
#include "units/effects/FrequencyShifter.h"
#include "units/effects/FuzzWah.h"
#include "units/effects/Gate.h"
#include "units/effects/GrainCloud.h"
#include "units/effects/GraphicEQ.h"
#include "units/effects/Harmonizer.h"
#include "units/effects/KillEQ.h"
#include "units/effects/Maximizer.h"
#include "units/effects/Metronome.h"
#include "units/effects/MultiChorus.h"
#include "units/effects/MultiTapDelay.h"
#include "units/effects/MultiTapSurround.h"
#include "units/effects/NonLinearReverb.h"
#include "units/effects/Oscilloscope.h"
#include "units/effects/ParametricEQ.h"
#include "units/effects/Phaser.h"
#include "units/effects/Pumper.h"
#include "units/effects/RotarySpeaker.h"
#include "units/effects/SafetyLimiter.h"
#include "units/effects/Spectral.h"
#include "units/effects/SpringReverb.h"
#include "units/effects/StereoPanTrim.h"
#include "units/effects/StereoReverb.h"
#include "units/effects/StereoSurroundPan.h"
#include "units/effects/StereoWidth.h"
#include "units/effects/SurroundDownmix.h"
#include "units/effects/SurroundPan.h"
#include "units/effects/SurroundParametricEQ.h"
#include "units/effects/SurroundReverb.h"
#include "units/effects/SurroundTester.h"
#include "units/effects/TalkBox.h"
#include "units/effects/TapeDelay.h"
#include "units/effects/ThreeBandEQ.h"
#include "units/effects/TranceGate.h"
#include "units/effects/TubeDrive.h"
#include "units/effects/TuningReference.h"
#include "units/effects/VacuumDelay.h"
#include "units/effects/VintageChorus.h"
#include "units/effects/VintageFilter.h"
#include "units/effects/VintageFlanger.h"
#include "units/effects/VintagePhaser.h"
#include "units/effects/VintageTremolo.h"
#include "units/effects/Vinyl.h"
#include "units/effects/Vocoder.h"
#include "units/instruments/AnaloguePoly.h"
#include "units/instruments/AudioInputSynth.h"
#include "units/instruments/DrumModule.h"
#include "units/instruments/ElectricPianoModel.h"
#include "units/instruments/FMSynth.h"
#include "units/instruments/MIDITracker.h"
#include "units/instruments/PhysicalModel.h"
#include "units/instruments/Preview.h"
#include "units/instruments/Sampler.h"
#include "units/instruments/SuperAnalog.h"
#include "units/instruments/TestSynth.h"
#include "units/instruments/TonewheelOrgan.h"
#include "units/instruments/VintageBassline.h"
#include "units/instruments/VocalCords.h"
#include "units/instruments/VocalSynth.h"
#include "units/midi/AlternationControl.h"
#include "units/midi/Arpeggiator.h"
#include "units/midi/ControllerToNote.h"
#include "units/midi/FilterGroup.h"
#include "units/midi/LegatoIntervalControl.h"
#include "units/midi/MidiChord.h"
#include "units/midi/MidiTransformer.h"
#include "units/midi/SustainResonance.h"
#include "units/midi/SympatheticResonance.h"
#include "units/midi/TestArp.h"
#include "units/midi/Thru.h"
#include "units/midi/TuningScales.h"
#include "units/sequencers/BPCSequencer.h"
#include "units/sequencers/DoraroDiraviVadira.h"
#include "units/sequencers/DrumPlayer.h"
#include "units/sequencers/LoopAutomator.h"
#include "units/sequencers/MonoPianoRoll.h"
#include "units/sequencers/MonoStepSequencer.h"
#include "units/sequencers/PhrasePlayer.h"
#include "units/sequencers/PolyStepSequencer.h"
#include "units/sequencers/RexPlayer.h"
#include "units/sequencers/SimpleDrumSequencer.h"
#include "units/sequencers/SliceSequencer.h"

#include <util/LoggingCategories.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

template <typename Unit> wzDSP* create(vey::INode* parent, wzStreamInfo* streamInfo)
{
    return new Unit(parent, streamInfo);
}

struct BuiltIn
{
    const char* name;
    int kind;
    X7UnitRegistry::Creator creator;
};

// In registration order.
const BuiltIn kBuiltIn[] = {
    {"X7Part", 4, &create<X7Part>},
    {"AudioInputSynth", 2, &create<AudioInputSynth>},
    {"VintageBassline", 2, &create<VintageBassline>},
    {"DrumModule", 2, &create<DrumModule>},
    {"ElectricPianoModel", 2, &create<ElectricPianoModel>},
    {"FMSynth", 2, &create<FMSynth>},
    {"PhysicalModel", 2, &create<PhysicalModel>},
    {"Preview", 2, &create<Preview>},
    {"Sampler", 2, &create<Sampler>},
    {"Scratcher", 2, &create<Scratcher>},
    {"SlicePlayer", 2, &create<SlicePlayer>},
    {"Stretcher", 2, &create<Stretcher>},
    {"SuperAnalog", 2, &create<SuperAnalog>},
    {"TestSynth", 2, &create<TestSynth>},
    {"TonewheelOrgan", 2, &create<TonewheelOrgan>},
    {"VocalCords", 2, &create<VocalCords>},
    {"AnaloguePoly", 2, &create<AnaloguePoly>},
    {"MIDITracker", 2, &create<MIDITracker>},
    {"VocalSynth", 0, &create<VocalSynth>},
    {"DJStretcher", 2, &create<DJStretcher>},
    {"RiserSynth", 2, &create<RiserSynth>},
    {"AmpSimulator", 3, &create<AmpSimulator>},
    {"AudioInput", 4, &create<AudioInput>},
    {"AudioRecorder", 4, &create<AudioRecorder>},
    {"BeatCutter", 4, &create<BeatCutter>},
    {"ChannelRouter", 4, &create<ChannelRouter>},
    {"Chorus", 4, &create<Chorus>},
    {"ChordDisplay", 4, &create<ChordDisplay>},
    {"Compressor", 4, &create<Compressor>},
    {"ConvolutionLeslie", 4, &create<ConvolutionLeslie>},
    {"Decimator", 4, &create<Decimator>},
    {"DeEsser", 4, &create<DeEsser>},
    {"Delay", 4, &create<Delay>},
    {"Distortion", 4, &create<Distortion>},
    {"Dyn3Compressor", 4, &create<Dyn3Compressor>},
    {"DynamicDelay", 4, &create<DynamicDelay>},
    {"EconomyReverb", 4, &create<EconomyReverb>},
    {"Enhancer", 4, &create<Enhancer>},
    {"Ensemble", 4, &create<Ensemble>},
    {"FilterTapDelay", 4, &create<FilterTapDelay>},
    {"Flanger", 4, &create<Flanger>},
    {"FrequencyShifter", 4, &create<FrequencyShifter>},
    {"FuzzWah", 4, &create<FuzzWah>},
    {"Gate", 4, &create<Gate>},
    {"GrainCloud", 4, &create<GrainCloud>},
    {"GraphicEQ", 4, &create<GraphicEQ>},
    {"Harmonizer", 3, &create<Harmonizer>},
    {"KillEQ", 4, &create<KillEQ>},
    {"Maximizer", 4, &create<Maximizer>},
    {"Metronome", 4, &create<Metronome>},
    {"MultiChorus", 4, &create<MultiChorus>},
    {"MultiTapDelay", 4, &create<MultiTapDelay>},
    {"MultiTapSurround", 4, &create<MultiTapSurround>},
    {"NonLinearReverb", 4, &create<NonLinearReverb>},
    {"Oscilloscope", 4, &create<Oscilloscope>},
    {"ParametricEQ", 4, &create<ParametricEQ>},
    {"Phaser", 4, &create<Phaser>},
    {"Pumper", 4, &create<Pumper>},
    {"RotarySpeaker", 4, &create<RotarySpeaker>},
    {"SafetyLimiter", 4, &create<SafetyLimiter>},
    {"Spectral", 4, &create<Spectral>},
    {"SpringReverb", 4, &create<SpringReverb>},
    {"StereoPanTrim", 4, &create<StereoPanTrim>},
    {"StereoReverb", 4, &create<StereoReverb>},
    {"StereoSurroundPan", 4, &create<StereoSurroundPan>},
    {"StereoWidth", 4, &create<StereoWidth>},
    {"SurroundDownmix", 4, &create<SurroundDownmix>},
    {"SurroundPan", 4, &create<SurroundPan>},
    {"SurroundParametricEQ", 4, &create<SurroundParametricEQ>},
    {"SurroundReverb", 4, &create<SurroundReverb>},
    {"SurroundTester", 4, &create<SurroundTester>},
    {"TalkBox", 4, &create<TalkBox>},
    {"TapeDelay", 4, &create<TapeDelay>},
    {"ThreeBandEQ", 4, &create<ThreeBandEQ>},
    {"TranceGate", 4, &create<TranceGate>},
    {"TubeDrive", 4, &create<TubeDrive>},
    {"TuningReference", 2, &create<TuningReference>},
    {"VintageChorus", 4, &create<VintageChorus>},
    {"VintageFilter", 4, &create<VintageFilter>},
    {"VintageFlanger", 4, &create<VintageFlanger>},
    {"VintagePhaser", 4, &create<VintagePhaser>},
    {"VintageTremolo", 4, &create<VintageTremolo>},
    {"Vinyl", 4, &create<Vinyl>},
    {"Vocoder", 4, &create<Vocoder>},
    {"VacuumDelay", 4, &create<VacuumDelay>},
    {"DJDualFilter", 4, &create<DJDualFilter>},
    {"Drop", 4, &create<Drop>},
    {"AlternationControl", 0, &create<AlternationControl>},
    {"LegatoIntervalControl", 0, &create<LegatoIntervalControl>},
    {"DJSampler", 0, &create<DJSampler>},
    {"DJRiser", 0, &create<DJRiser>},
    {"Arpeggiator", 1, &create<Arpeggiator>},
    {"ControllerToNote", 1, &create<ControllerToNote>},
    {"DrumPlayer", 0, &create<DrumPlayer>},
    {"FilterGroup", 0, &create<FilterGroup>},
    {"DoraroDiraviVadira", 1, &create<DoraroDiraviVadira>},
    {"LoopAutomator", 1, &create<LoopAutomator>},
    {"MidiChord", 1, &create<MidiChord>},
    {"MidiTransformer", 1, &create<MidiTransformer>},
    {"MonoPianoRoll", 1, &create<MonoPianoRoll>},
    {"MonoStepSequencer", 1, &create<MonoStepSequencer>},
    {"PhrasePlayer", 0, &create<PhrasePlayer>},
    {"PolyStepSequencer", 1, &create<PolyStepSequencer>},
    {"SimpleDrumSequencer", 1, &create<SimpleDrumSequencer>},
    {"BPCSequencer", 1, &create<BPCSequencer>},
    {"RexPlayer", 0, &create<RexPlayer>},
    {"SliceSequencer", 1, &create<SliceSequencer>},
    {"SustainResonance", 0, &create<SustainResonance>},
    {"SympatheticResonance", 0, &create<SympatheticResonance>},
    {"TestArp", 1, &create<TestArp>},
    {"Thru", 1, &create<Thru>},
    {"TuningScales", 1, &create<TuningScales>},
};

} // namespace

struct X7UnitRegistry::Private
{
    mutable std::mutex mutex;
    // Stable addresses: entries are handed out by pointer.
    std::vector<std::unique_ptr<Entry>> entries;

    const Entry* find(const char* name) const
    {
        for (const auto& entry : entries)
            if (std::strcmp(entry->name, name) == 0)
                return entry.get();
        return nullptr;
    }
};

X7UnitRegistry::X7UnitRegistry() : d(new Private)
{
    for (const BuiltIn& unit : kBuiltIn)
        registerUnit(unit.name, unit.creator, unit.kind);
}

X7UnitRegistry::~X7UnitRegistry()
{
    delete d;
}

X7UnitRegistry& X7UnitRegistry::instance()
{
    static X7UnitRegistry registry;
    return registry;
}

bool X7UnitRegistry::registerUnit(const char* name, Creator creator, int kind, const wzUnitTable* ownTable)
{
    if (!name || !creator) {
        qCCritical(lcEngine) << "Unit type not registered: no name or no creator";
        return false;
    }
    const wzUnitTable* table = ownTable ? ownTable : UnitTables::find(name);
    if (!table) {
        qCCritical(lcEngine) << "Unit type not registered, it has no parameter table:" << name;
        return false;
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->find(name)) {
        qCCritical(lcEngine) << "Unit type not registered, the name is taken:" << name;
        return false;
    }
    d->entries.push_back(std::make_unique<Entry>(Entry{ownTable ? name : table->name, kind, creator, table}));
    return true;
}

const X7UnitRegistry::Entry* X7UnitRegistry::find(const char* name) const
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->find(name);
}

wzDSP* X7UnitRegistry::create(const char* name, vey::INode* parent, wzStreamInfo* streamInfo) const
{
    const Entry* entry = find(name);
    return entry ? x7RunCreator(*entry, parent, streamInfo) : nullptr;
}

wzDSP* x7RunCreator(const X7UnitRegistry::Entry& entry, vey::INode* parent, wzStreamInfo* streamInfo)
{
    // A unit's constructor frees what it built when it throws; allocation failures go on up.
    try {
        return entry.creator(parent, streamInfo);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "Unit not created:" << entry.name << "-" << e.what();
        return nullptr;
    }
}

X7NoPatchParent::X7NoPatchParent(const char* typeName)
    : std::invalid_argument(std::string(typeName ? typeName : "unit") + " needs a patch as its parent")
{
}

X7Patch* x7PatchOf(vey::INode* parent)
{
    // Through the unit: a unit is a parent interface by two ways, so a direct cast is ambiguous.
    auto* host = dynamic_cast<wzDSP*>(parent);
    if (!host)
        return nullptr;
    int size = 0;
    const void* patch = host->getChunk(x7Tag("X7pp"), size);
    return patch && size == 4 ? const_cast<X7Patch*>(static_cast<const X7Patch*>(patch)) : nullptr;
}

X7Patch* x7RequirePatch(vey::INode* parent, const char* typeName)
{
    X7Patch* patch = x7PatchOf(parent);
    if (!patch)
        throw X7NoPatchParent(typeName);
    return patch;
}

int X7UnitRegistry::count() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return static_cast<int>(d->entries.size());
}

const X7UnitRegistry::Entry* X7UnitRegistry::at(int index) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return index >= 0 && index < static_cast<int>(d->entries.size())
               ? d->entries[static_cast<std::size_t>(index)].get()
               : nullptr;
}

wzDSP* x7CreateUnit(const char* typeName, vey::INode* parent, wzStreamInfo* streamInfo)
{
    return X7UnitRegistry::instance().create(typeName, parent, streamInfo);
}
