/*
 * Maps unit names to creator functions and builds units from them. The first call of instance()
 * runs the built-in table through registerUnit, which pairs each name with a parameter table and
 * stores an entry under a mutex. To make a unit, create looks the entry up and hands it to
 * x7RunCreator, which turns most constructor exceptions into a logged null. Entries are added but
 * not removed while the registry lives, so their pointers can be used without the lock. The patch
 * helpers at the end let a unit's constructor get at the patch that hosts it, or refuse to be
 * built.
 */
#include "dsp/patch/UnitRegistry.h"

#include "dsp/tables/UnitTables.h"

#include "dsp/units/X7Effect.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7Part.h"
#include "dsp/units/dj/DJDualFilter.h"
#include "dsp/units/dj/DJRiser.h"
#include "dsp/units/dj/DJSampler.h"
#include "dsp/units/dj/DJStretcher.h"
#include "dsp/units/dj/Drop.h"
#include "dsp/units/dj/RiserSynth.h"
#include "dsp/units/dj/Scratcher.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/effects/AmpSimulator.h"
#include "dsp/units/effects/AudioInput.h"
#include "dsp/units/effects/AudioRecorder.h"
#include "dsp/units/effects/BeatCutter.h"
#include "dsp/units/effects/ChannelRouter.h"
#include "dsp/units/effects/ChordDisplay.h"
#include "dsp/units/effects/Chorus.h"
#include "dsp/units/effects/Compressor.h"
#include "dsp/units/effects/ConvolutionLeslie.h"
#include "dsp/units/effects/DeEsser.h"
#include "dsp/units/effects/Decimator.h"
#include "dsp/units/effects/Delay.h"
#include "dsp/units/effects/Distortion.h"
#include "dsp/units/effects/Dyn3Compressor.h"
#include "dsp/units/effects/DynamicDelay.h"
#include "dsp/units/effects/EconomyReverb.h"
#include "dsp/units/effects/Enhancer.h"
#include "dsp/units/effects/Ensemble.h"
#include "dsp/units/effects/FilterTapDelay.h"
#include "dsp/units/effects/Flanger.h"
#include "dsp/units/effects/FrequencyShifter.h"
#include "dsp/units/effects/FuzzWah.h"
#include "dsp/units/effects/Gate.h"
#include "dsp/units/effects/GrainCloud.h"
#include "dsp/units/effects/GraphicEQ.h"
#include "dsp/units/effects/Harmonizer.h"
#include "dsp/units/effects/KillEQ.h"
#include "dsp/units/effects/Maximizer.h"
#include "dsp/units/effects/Metronome.h"
#include "dsp/units/effects/MultiChorus.h"
#include "dsp/units/effects/MultiTapDelay.h"
#include "dsp/units/effects/MultiTapSurround.h"
#include "dsp/units/effects/NonLinearReverb.h"
#include "dsp/units/effects/Oscilloscope.h"
#include "dsp/units/effects/ParametricEQ.h"
#include "dsp/units/effects/Phaser.h"
#include "dsp/units/effects/Pumper.h"
#include "dsp/units/effects/RotarySpeaker.h"
#include "dsp/units/effects/SafetyLimiter.h"
#include "dsp/units/effects/Spectral.h"
#include "dsp/units/effects/SpringReverb.h"
#include "dsp/units/effects/StereoPanTrim.h"
#include "dsp/units/effects/StereoReverb.h"
#include "dsp/units/effects/StereoSurroundPan.h"
#include "dsp/units/effects/StereoWidth.h"
#include "dsp/units/effects/SurroundDownmix.h"
#include "dsp/units/effects/SurroundPan.h"
#include "dsp/units/effects/SurroundParametricEQ.h"
#include "dsp/units/effects/SurroundReverb.h"
#include "dsp/units/effects/SurroundTester.h"
#include "dsp/units/effects/TalkBox.h"
#include "dsp/units/effects/TapeDelay.h"
#include "dsp/units/effects/ThreeBandEQ.h"
#include "dsp/units/effects/TranceGate.h"
#include "dsp/units/effects/TubeDrive.h"
#include "dsp/units/effects/TuningReference.h"
#include "dsp/units/effects/VacuumDelay.h"
#include "dsp/units/effects/VintageChorus.h"
#include "dsp/units/effects/VintageFilter.h"
#include "dsp/units/effects/VintageFlanger.h"
#include "dsp/units/effects/VintagePhaser.h"
#include "dsp/units/effects/VintageTremolo.h"
#include "dsp/units/effects/Vinyl.h"
#include "dsp/units/effects/Vocoder.h"
#include "dsp/units/instruments/AnaloguePoly.h"
#include "dsp/units/instruments/AudioInputSynth.h"
#include "dsp/units/instruments/DrumModule.h"
#include "dsp/units/instruments/ElectricPianoModel.h"
#include "dsp/units/instruments/FMSynth.h"
#include "dsp/units/instruments/MIDITracker.h"
#include "dsp/units/instruments/PhysicalModel.h"
#include "dsp/units/instruments/Preview.h"
#include "dsp/units/instruments/Sampler.h"
#include "dsp/units/instruments/SuperAnalog.h"
#include "dsp/units/instruments/TestSynth.h"
#include "dsp/units/instruments/TonewheelOrgan.h"
#include "dsp/units/instruments/VintageBassline.h"
#include "dsp/units/instruments/VocalCords.h"
#include "dsp/units/instruments/VocalSynth.h"
#include "dsp/units/midi/AlternationControl.h"
#include "dsp/units/midi/Arpeggiator.h"
#include "dsp/units/midi/ControllerToNote.h"
#include "dsp/units/midi/FilterGroup.h"
#include "dsp/units/midi/LegatoIntervalControl.h"
#include "dsp/units/midi/MidiChord.h"
#include "dsp/units/midi/MidiTransformer.h"
#include "dsp/units/midi/SustainResonance.h"
#include "dsp/units/midi/SympatheticResonance.h"
#include "dsp/units/midi/TestArp.h"
#include "dsp/units/midi/Thru.h"
#include "dsp/units/midi/TuningScales.h"
#include "dsp/units/sequencers/BPCSequencer.h"
#include "dsp/units/sequencers/DoraroDiraviVadira.h"
#include "dsp/units/sequencers/DrumPlayer.h"
#include "dsp/units/sequencers/LoopAutomator.h"
#include "dsp/units/sequencers/MonoPianoRoll.h"
#include "dsp/units/sequencers/MonoStepSequencer.h"
#include "dsp/units/sequencers/PhrasePlayer.h"
#include "dsp/units/sequencers/PolyStepSequencer.h"
#include "dsp/units/sequencers/RexPlayer.h"
#include "dsp/units/sequencers/SimpleDrumSequencer.h"
#include "dsp/units/sequencers/SliceSequencer.h"

#include <core/util/LoggingCategories.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Gives each unit class a plain function of the Creator type, since the address of a constructor
// cannot be taken. The unit comes from new and the registry keeps no pointer to it, so whoever
// receives it has to see to its deletion.
template <typename Unit> wzDSP* create(vey::INode* parent, wzStreamInfo* streamInfo)
{
    return new Unit(parent, streamInfo);
}

// One row of the built-in list. It has no parameter table because registerUnit looks that up by
// name; a row without a matching table is logged and left out.
struct BuiltIn
{
    const char* name;
    // Copied into the entry without a range check. A number outside 0 to 4 would be stored as it
    // is, and takesMidi would answer false for it.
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

// The state behind the registry, kept out of the header. The mutex guards the vector itself, which
// may move its storage when it grows; the entries are separate allocations and are not changed
// once added.
struct X7UnitRegistry::Private
{
    mutable std::mutex mutex;
    // Stable addresses: entries are handed out by pointer.
    std::vector<std::unique_ptr<Entry>> entries;

    // The caller must already hold the mutex, and name must not be null. This does not lock by
    // itself because registerUnit calls it while holding the lock, and locking a std::mutex twice
    // from one thread is undefined. The comparison is exact, so "delay" does not find "Delay". The
    // first match is the only one, as registerUnit refuses duplicates.
    const Entry* find(const char* name) const
    {
        for (const auto& entry : entries)
            if (std::strcmp(entry->name, name) == 0)
                return entry.get();
        return nullptr;
    }
};

// Built-in types go through the same checks as types added later. The result is not looked at: a
// refused row is logged and the remaining ones still register. An index given to at() therefore
// need not equal the row number in kBuiltIn.
X7UnitRegistry::X7UnitRegistry() : d(new Private)
{
    for (const BuiltIn& unit : kBuiltIn)
        registerUnit(unit.name, unit.creator, unit.kind);
}

X7UnitRegistry::~X7UnitRegistry()
{
    // Frees the entries too, so an Entry pointer obtained earlier must not be used after this.
    delete d;
}

X7UnitRegistry& X7UnitRegistry::instance()
{
    // The language guarantees that a local static is initialised once even when several threads
    // arrive together; the others wait until the built-in types are in.
    static X7UnitRegistry registry;
    return registry;
}

// Checks the arguments and the table first, then takes the lock for the duplicate test and the
// insertion. Each refusal returns before anything is stored, so a failed call leaves the registry
// as it was.
bool X7UnitRegistry::registerUnit(const char* name, Creator creator, int kind, const wzUnitTable* ownTable)
{
    if (!name || !creator) {
        qCCritical(lcEngine) << "Unit type not registered: no name or no creator";
        return false;
    }
    // A table brought by the caller wins and UnitTables is not asked, which lets a type register
    // under a name that UnitTables does not know.
    const wzUnitTable* table = ownTable ? ownTable : UnitTables::find(name);
    if (!table) {
        qCCritical(lcEngine) << "Unit type not registered, it has no parameter table:" << name;
        return false;
    }
    // The duplicate test and the insertion share one lock. If it were released between them, two
    // threads registering the same name could both pass the test.
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->find(name)) {
        qCCritical(lcEngine) << "Unit type not registered, the name is taken:" << name;
        return false;
    }
    // The entry keeps a bare pointer to the name, not a copy. With a looked-up table it points at
    // the table's own string, so the caller's text may be short-lived; with an own table it points
    // at the caller's text, which must stay alive.
    d->entries.push_back(std::make_unique<Entry>(Entry{ownTable ? name : table->name, kind, creator, table}));
    return true;
}

const X7UnitRegistry::Entry* X7UnitRegistry::find(const char* name) const
{
    // Tested here because strcmp on a null pointer is undefined.
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->find(name);
}

wzDSP* X7UnitRegistry::create(const char* name, vey::INode* parent, wzStreamInfo* streamInfo) const
{
    // find gives up the lock before the creator runs. A unit's constructor may therefore use the
    // registry itself, for example to create further units, without deadlock.
    const Entry* entry = find(name);
    // A name that is not found gives null without a log line here; a creator that throws is logged
    // in x7RunCreator.
    return entry ? x7RunCreator(*entry, parent, streamInfo) : nullptr;
}

wzDSP* x7RunCreator(const X7UnitRegistry::Entry& entry, vey::INode* parent, wzStreamInfo* streamInfo)
{
    // A unit's constructor frees what it built when it throws; allocation failures go on up.
    try {
        return entry.creator(parent, streamInfo);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is a std::exception too, so its handler has to come first. In the other
        // order, running out of memory would be reported as a unit that refused its parent.
        throw;
    } catch (const std::exception& e) {
        // X7NoPatchParent ends up here through std::invalid_argument. Something thrown that does
        // not derive from std::exception is not caught and reaches the caller.
        qCWarning(lcEngine) << "Unit not created:" << entry.name << "-" << e.what();
        return nullptr;
    }
}

// For "Sampler" the message reads "Sampler needs a patch as its parent". A null name falls back to
// "unit", because building a std::string from null is undefined.
X7NoPatchParent::X7NoPatchParent(const char* typeName)
    : std::invalid_argument(std::string(typeName ? typeName : "unit") + " needs a patch as its parent")
{
}

X7Patch* x7PatchOf(vey::INode* parent)
{
    // Through the unit: a unit is a parent interface by two ways, so a direct cast is ambiguous.
    auto* host = dynamic_cast<wzDSP*>(parent);
    // Reached for a null parent as well, since dynamic_cast of a null pointer gives null.
    if (!host)
        return nullptr;
    // Starts at 0 so that a host which leaves the size alone fails the test for 4 below.
    int size = 0;
    // The returned address is taken as the patch object itself, not as data to copy. Because it
    // passes through void*, the host must answer with a pointer converted from X7Patch*; one
    // converted from a base class could be off by the base's offset.
    const void* patch = host->getChunk(x7Tag("X7pp"), size);
    return patch && size == 4 ? const_cast<X7Patch*>(static_cast<const X7Patch*>(patch)) : nullptr;
}

// Meant to be called while a unit is being built: the exception then unwinds the constructor and
// x7RunCreator turns it into null. Called elsewhere, the caller has to catch it.
X7Patch* x7RequirePatch(vey::INode* parent, const char* typeName)
{
    X7Patch* patch = x7PatchOf(parent);
    if (!patch)
        throw X7NoPatchParent(typeName);
    return patch;
}

int X7UnitRegistry::count() const
{
    // The count may be out of date as soon as the lock is released, but only by being too low, so
    // indexes below it stay valid.
    std::lock_guard<std::mutex> lock(d->mutex);
    return static_cast<int>(d->entries.size());
}

const X7UnitRegistry::Entry* X7UnitRegistry::at(int index) const
{
    // Held over both the range check and the read, because a registration on another thread could
    // move the vector's storage. The negative test comes before the cast to std::size_t, which
    // would turn -1 into a huge index.
    std::lock_guard<std::mutex> lock(d->mutex);
    return index >= 0 && index < static_cast<int>(d->entries.size())
               ? d->entries[static_cast<std::size_t>(index)].get()
               : nullptr;
}

// The first call also builds the registry. Null can mean a creator that threw as well as an
// unknown name, and std::bad_alloc passes through to the caller.
wzDSP* x7CreateUnit(const char* typeName, vey::INode* parent, wzStreamInfo* streamInfo)
{
    return X7UnitRegistry::instance().create(typeName, parent, streamInfo);
}
