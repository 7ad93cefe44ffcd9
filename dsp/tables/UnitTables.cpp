/*
 * Gathers the parameter tables of all units into one fixed list and looks them up by unit name or
 * by position. A caller gets a table from the namespace functions and then asks that table for a
 * parameter's row index by name. Failed lookups return null for a table and -1 for a row, so both
 * results need checking before use. The lookups only read constant data and keep no state between
 * calls.
 */
#include "dsp/tables/UnitTables.h"

#include <cstring>

int wzUnitTable::find(const char* parameterName) const
{
    if (!parameterName)
        return -1;
    // With a row count of 0 the loop body never runs, so tables whose row pointer is null can be
    // searched too. The comparison is case-sensitive, and rows without a name are skipped because
    // strcmp must not receive null.
    for (int i = 0; i < rowCount; ++i)
        if (rows[i].name && std::strcmp(rows[i].name, parameterName) == 0)
            return i;
    return -1;
}

namespace UnitTables {

// An empty table still lets find return a non-null result, which tells a known unit without rows
// from an unknown name.
const wzUnitTable X7Part = {"X7Part", nullptr, 0, 0, 0};
// Units without parameters.
const wzUnitTable ChordDisplay = {"ChordDisplay", nullptr, 0, 0, 0};
const wzUnitTable Oscilloscope = {"Oscilloscope", nullptr, 0, 0, 0};
const wzUnitTable SurroundTester = {"SurroundTester", nullptr, 0, 0, 0};
const wzUnitTable TestArp = {"TestArp", nullptr, 0, 0, 0};
const wzUnitTable Thru = {"Thru", nullptr, 0, 0, 0};

namespace {

// The order here defines the index that at takes, so inserting or moving an entry renumbers those
// after it. Each entry needs a unique, non-null name, as find compares without a null check and
// returns the first match.
const wzUnitTable* const kAll[] = {
    &Compressor,
    &Dyn3Compressor,
    &Gate,
    &DeEsser,
    &Maximizer,
    &SafetyLimiter,
    &Enhancer,
    &ThreeBandEQ,
    &ParametricEQ,
    &SurroundParametricEQ,
    &GraphicEQ,
    &KillEQ,
    &VintageFilter,
    &FuzzWah,
    &Pumper,
    &Delay,
    &TapeDelay,
    &MultiTapDelay,
    &MultiTapSurround,
    &FilterTapDelay,
    &DynamicDelay,
    &VacuumDelay,
    &EconomyReverb,
    &StereoReverb,
    &SurroundReverb,
    &SpringReverb,
    &NonLinearReverb,
    &ConvolutionLeslie,
    &Chorus,
    &MultiChorus,
    &Ensemble,
    &Flanger,
    &Phaser,
    &VintageChorus,
    &VintageFlanger,
    &VintagePhaser,
    &VintageTremolo,
    &RotarySpeaker,
    &AmpSimulator,
    &Distortion,
    &TubeDrive,
    &Decimator,
    &Vinyl,
    &TalkBox,
    &Vocoder,
    &FrequencyShifter,
    &GrainCloud,
    &Spectral,
    &TranceGate,
    &BeatCutter,
    &StereoWidth,
    &StereoPanTrim,
    &StereoSurroundPan,
    &SurroundPan,
    &SurroundDownmix,
    &ChannelRouter,
    &AudioRecorder,
    &AudioInput,
    &Metronome,
    &TuningReference,
    &AnaloguePoly,
    &VintageBassline,
    &FMSynth,
    &ElectricPianoModel,
    &TonewheelOrgan,
    &PhysicalModel,
    &VocalCords,
    &VocalSynth,
    &AudioInputSynth,
    &Harmonizer,
    &Preview,
    &MIDITracker,
    &TestSynth,
    &Sampler,
    &SuperAnalog,
    &X7SynthEngine,
    &DJSampler,
    &DJStretcher,
    &DJRiser,
    &RiserSynth,
    &Stretcher,
    &SlicePlayer,
    &Scratcher,
    &Drop,
    &DJDualFilter,
    &PolyStepSequencer,
    &MonoStepSequencer,
    &MonoPianoRoll,
    &SimpleDrumSequencer,
    &SliceSequencer,
    &PhrasePlayer,
    &DrumPlayer,
    &RexPlayer,
    &LoopAutomator,
    &BPCSequencer,
    &DoraroDiraviVadira,
    &Arpeggiator,
    &MidiChord,
    &MidiTransformer,
    &ControllerToNote,
    &LegatoIntervalControl,
    &AlternationControl,
    &FilterGroup,
    &TuningScales,
    &SustainResonance,
    &SympatheticResonance,
    &X7Patch,
    &X7InstanceMaster,
    &DrumModule,
    &X7Part,
    &ChordDisplay,
    &Oscilloscope,
    &SurroundTester,
    &TestArp,
    &Thru,
};

// Derived from the array, so a new entry is counted without a further edit.
constexpr int kCount = static_cast<int>(sizeof(kAll) / sizeof(kAll[0]));

} // namespace

const wzUnitTable* find(const char* unitName)
{
    if (!unitName)
        return nullptr;
    for (const wzUnitTable* table : kAll)
        if (std::strcmp(table->name, unitName) == 0)
            return table;
    return nullptr;
}

int count()
{
    return kCount;
}

const wzUnitTable* at(int index)
{
    // The range check runs before the array access, so negative or too large indices give null.
    return index >= 0 && index < kCount ? kAll[index] : nullptr;
}

} // namespace UnitTables
