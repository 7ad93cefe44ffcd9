#pragma once

#include <dsp/framework/wzDSP.h>

// The constant parameter table of one unit type: its rows, and the counts the unit installs.
// A table may hold fewer rows than the unit has parameters when the unit computes the others
// (Scratcher, the synthesisers on the shared engine rows).
struct wzUnitTable
{
    const char* name;
    const wzParameterDescription* rows;
    int rowCount;
    int publicCount;
    int totalCount;

    // Null outside the rows.
    const wzParameterDescription* row(int index) const
    {
        return index >= 0 && index < rowCount ? &rows[index] : nullptr;
    }
    // The index of the row with this name, or -1.
    int find(const char* parameterName) const;
};

// Installs a table on a unit as its constructor does.
inline void installUnitTable(wzDSP& unit, const wzUnitTable& table)
{
    unit.initParameters(table.rows, table.rowCount, table.publicCount, table.totalCount);
}

namespace UnitTables {

// One table per unit type.
extern const wzUnitTable Compressor;
extern const wzUnitTable Dyn3Compressor;
extern const wzUnitTable Gate;
extern const wzUnitTable DeEsser;
extern const wzUnitTable Maximizer;
extern const wzUnitTable SafetyLimiter;
extern const wzUnitTable Enhancer;
extern const wzUnitTable ThreeBandEQ;
extern const wzUnitTable ParametricEQ;
extern const wzUnitTable SurroundParametricEQ;
extern const wzUnitTable GraphicEQ;
extern const wzUnitTable KillEQ;
extern const wzUnitTable VintageFilter;
extern const wzUnitTable FuzzWah;
extern const wzUnitTable Pumper;
extern const wzUnitTable Delay;
extern const wzUnitTable TapeDelay;
extern const wzUnitTable MultiTapDelay;
extern const wzUnitTable MultiTapSurround;
extern const wzUnitTable FilterTapDelay;
extern const wzUnitTable DynamicDelay;
extern const wzUnitTable VacuumDelay;
extern const wzUnitTable EconomyReverb;
extern const wzUnitTable StereoReverb;
extern const wzUnitTable SurroundReverb;
extern const wzUnitTable SpringReverb;
extern const wzUnitTable NonLinearReverb;
extern const wzUnitTable ConvolutionLeslie;
extern const wzUnitTable Chorus;
extern const wzUnitTable MultiChorus;
extern const wzUnitTable Ensemble;
extern const wzUnitTable Flanger;
extern const wzUnitTable Phaser;
extern const wzUnitTable VintageChorus;
extern const wzUnitTable VintageFlanger;
extern const wzUnitTable VintagePhaser;
extern const wzUnitTable VintageTremolo;
extern const wzUnitTable RotarySpeaker;
extern const wzUnitTable AmpSimulator;
extern const wzUnitTable Distortion;
extern const wzUnitTable TubeDrive;
extern const wzUnitTable Decimator;
extern const wzUnitTable Vinyl;
extern const wzUnitTable TalkBox;
extern const wzUnitTable Vocoder;
extern const wzUnitTable FrequencyShifter;
extern const wzUnitTable GrainCloud;
extern const wzUnitTable Spectral;
extern const wzUnitTable TranceGate;
extern const wzUnitTable BeatCutter;
extern const wzUnitTable StereoWidth;
extern const wzUnitTable StereoPanTrim;
extern const wzUnitTable StereoSurroundPan;
extern const wzUnitTable SurroundPan;
extern const wzUnitTable SurroundDownmix;
extern const wzUnitTable ChannelRouter;
extern const wzUnitTable AudioRecorder;
extern const wzUnitTable AudioInput;
extern const wzUnitTable Metronome;
extern const wzUnitTable TuningReference;
extern const wzUnitTable AnaloguePoly;
extern const wzUnitTable VintageBassline;
extern const wzUnitTable FMSynth;
extern const wzUnitTable ElectricPianoModel;
extern const wzUnitTable TonewheelOrgan;
extern const wzUnitTable PhysicalModel;
extern const wzUnitTable VocalCords;
extern const wzUnitTable VocalSynth;
extern const wzUnitTable AudioInputSynth;
extern const wzUnitTable Harmonizer;
extern const wzUnitTable Preview;
extern const wzUnitTable MIDITracker;
extern const wzUnitTable TestSynth;
extern const wzUnitTable Sampler;
extern const wzUnitTable SuperAnalog;
extern const wzUnitTable X7SynthEngine;
extern const wzUnitTable DJSampler;
extern const wzUnitTable DJStretcher;
extern const wzUnitTable DJRiser;
extern const wzUnitTable RiserSynth;
extern const wzUnitTable Stretcher;
extern const wzUnitTable SlicePlayer;
extern const wzUnitTable Scratcher;
extern const wzUnitTable Drop;
extern const wzUnitTable DJDualFilter;
extern const wzUnitTable PolyStepSequencer;
extern const wzUnitTable MonoStepSequencer;
extern const wzUnitTable MonoPianoRoll;
extern const wzUnitTable SimpleDrumSequencer;
extern const wzUnitTable SliceSequencer;
extern const wzUnitTable PhrasePlayer;
extern const wzUnitTable DrumPlayer;
extern const wzUnitTable RexPlayer;
extern const wzUnitTable LoopAutomator;
extern const wzUnitTable BPCSequencer;
extern const wzUnitTable DoraroDiraviVadira;
extern const wzUnitTable Arpeggiator;
extern const wzUnitTable MidiChord;
extern const wzUnitTable MidiTransformer;
extern const wzUnitTable ControllerToNote;
extern const wzUnitTable LegatoIntervalControl;
extern const wzUnitTable AlternationControl;
extern const wzUnitTable FilterGroup;
extern const wzUnitTable TuningScales;
extern const wzUnitTable SustainResonance;
extern const wzUnitTable SympatheticResonance;
extern const wzUnitTable X7Patch;
extern const wzUnitTable X7InstanceMaster;
extern const wzUnitTable DrumModule;
// The plain part of a patch: no parameters.
extern const wzUnitTable X7Part;
extern const wzUnitTable ChordDisplay;
extern const wzUnitTable Oscilloscope;
extern const wzUnitTable SurroundTester;
extern const wzUnitTable TestArp;
extern const wzUnitTable Thru;

// The table of a unit type by its name (exact), or null.
const wzUnitTable* find(const char* unitName);
int count();
// Tables in a fixed order, for listing; null outside 0..count() - 1.
const wzUnitTable* at(int index);

} // namespace UnitTables
