#pragma once

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <memory>
#include <string>
#include <vector>

// Test units registered under test names: a pass-through effect, a source instrument that
// adds a constant to its channels, a recorder instrument that keeps what reaches it, and MIDI
// parts of both structural categories.
namespace PatchTest {

// What a recorder saw: the record's bytes and how many frames it had rendered before.
struct Received
{
    uint8_t bytes[48];
    int renderedBefore;
    int size;
};

class Recorder : public wzDSP
{
public:
    Recorder(vey::INode* parent, wzStreamInfo* info);
    bool processMidi(const X7MidiEvent* event, int) override;
    void process(float**, float**, int frames, int*, int) override { rendered += frames; }
    void tempoChanged(unsigned flags) override { tempoFlags.push_back(flags); }
    void reset() override { ++restarts; }
    int restarts = 0;
    // The size of the 0x10 records this recorder is sent: the patch and the MIDI parts send
    // 32 bytes; a sequencer's slice triggers carry their sound settings up to byte 44.
    int noteRecordSize = 32;
    bool setChunk(uint32_t id, const void* data, int size) override;
    // Answers the data parameters with what each was last given.
    const void* getChunk(uint32_t id, int& size) override;

    std::vector<Received> received;
    // Every parameter set (by assignments among others), with the frames rendered before it.
    struct ParameterSet
    {
        int renderedBefore;
        int index;
        float value;
    };
    void setParameterValue(int index, float value) override
    {
        wzDSP::setParameterValue(index, value);
        parameterLog.push_back({rendered, index, value});
    }
    std::vector<ParameterSet> parameterLog;
    // Named in answer to 'X7ls' and 'X7ms', one fresh record each, in this order.
    std::vector<std::string> content;
    std::vector<uint8_t> stored[3];
    std::vector<unsigned> tempoFlags;
    std::vector<uint8_t> blob;
    // Each 'play' byte it was sent.
    std::vector<int> played;
    int blobCalls = 0;
    int rendered = 0;
};

// Adds its "Gain" parameter to each of its channels (2, or 6 with "Six" on), channel c
// scaled by weights[c].
class Source : public wzDSP
{
public:
    Source(vey::INode* parent, wzStreamInfo* info);
    void process(float**, float** outputs, int frames, int* flags, int offset) override;

    static float weights[8];
};

class PassThrough : public wzDSP
{
public:
    PassThrough(vey::INode* parent, wzStreamInfo* info);
    void process(float**, float**, int frames, int*, int) override { rendered += frames; }
    int rendered = 0;
};

// An instrument with 101 plain rows "P0" to "P100" (default 0.5).
class Wide : public wzDSP
{
public:
    static constexpr int Rows = 101;
    Wide(vey::INode* parent, wzStreamInfo* info);
};
constexpr int WideRows = Wide::Rows;

// A unit that reaches through its patch, so its creator refuses a parent that is not one.
class NeedsPatch : public wzDSP
{
public:
    NeedsPatch(vey::INode* parent, wzStreamInfo* info);
    X7Patch* patch;
};

// A pattern-sequencer base with nothing of its own: its queue is driven from the test.
class Queue : public X7MidiPartArp
{
public:
    using X7MidiPartArp::X7MidiPartArp;
};

// Registers the test units once.
// A sequencer stand-in that plays its subtree: a loop of loopBeats beats, startBeats into it
// at the first block, answered to its children's position queries ('curp', 'lpfr'; none while loopBeats
// is 0) and a groove curve ('grve') when one is given.
class SequenceHost : public X7MidiPart
{
public:
    SequenceHost(vey::INode* parent, wzStreamInfo* info) : X7MidiPart(parent, info) {}
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    const void* getChunk(uint32_t id, int& size) override;

    double loopBeats = 0.0;
    double startBeats = 0.0;
    bool grooved = false;
    float groove[16] = {};

private:
    long long m_elapsed = 0;
    float m_position = 0.0f;
    int32_t m_framesLeft = 0;
};

void registerUnits();

// Collects the "[X7] " lines while it lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    bool contains(const std::string& line) const;
    std::vector<std::string> lines;
};

// A stream format for tests.
struct Stream
{
    Stream(float rate, int block, int inputs = 2, int outputs = 2);
    wzStreamInfo info;
};

struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};

// The part record of the first part whose name is `name`.
const X7PartRecord* partNamed(const X7Patch& patch, const char* name);
template <typename T> T* unitNamed(const X7Patch& patch, const char* name)
{
    const X7PartRecord* r = partNamed(patch, name);
    return r ? dynamic_cast<T*>(r->unit) : nullptr;
}

} // namespace PatchTest
