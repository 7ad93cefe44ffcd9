#pragma once

#include "dsp/framework/IStreamInfoInterface.h"

#include <core/statetree/Node.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class wzDSP;
class wzParameterType;
class wzStreamInfo;
// The MIDI event record that hosts hand to units; defined with the patch engine.
struct X7MidiEvent;

// One parameter of a unit, as the unit's constant table describes it.
struct wzParameterDescription
{
    // Four-character codes of the kind field.
    static constexpr uint32_t TextKind = 0x74657874;   // 'text': the chunk holds text
    static constexpr uint32_t ButtonKind = 0x6275746e; // 'butn': momentary button

    int32_t index;
    const char* name;
    uint32_t kind;
    float defaultValue;
    const char* label;
    // Null for a chunk parameter, whose content travels through getChunk with the index as id.
    const wzParameterType* type;
    const char* help;
    uint32_t flags;
};

namespace veyPlugin {

class IDSPInterface;

class IDSPParentInterface
{
public:
    virtual ~IDSPParentInterface() = default;
    virtual bool setChunk(uint32_t id, const void* data, int size) = 0;
    virtual const void* getChunk(uint32_t id, int& size) = 0;
    virtual int parentQuery() = 0;
    virtual void setChildParameterValue(IDSPInterface* child, int index, float value) = 0;
    virtual void childOperation(IDSPInterface* child, int value) = 0;
};

class IMIDIInterface
{
public:
    virtual ~IMIDIInterface() = default;
    virtual int midiQuery() = 0;
    virtual void midiEvent(const X7MidiEvent* event, int frameOffset) = 0;
    virtual void forwardToObserver() = 0;
};

class IDSPInterface : public IDSPParentInterface, public IMIDIInterface
{
public:
    virtual void release() = 0;
    virtual void setStreamInfo(IStreamInfoInterface* info) = 0;
    virtual void tempoChanged(unsigned flags) = 0;
    virtual void process(float** inputs, float** outputs, int frames, int* flags, int offset) = 0;
    virtual int parameterCount(bool all) = 0;
    virtual void setParameterValue(int index, float value) = 0;
    virtual float getParameterValue(int index) const = 0;
    virtual const wzParameterDescription* parameterInfo(int index) = 0;
    virtual float parameterQuery(int index, float& out) = 0;
};

} // namespace veyPlugin

// What the user-interface side attaches to a unit to follow it. Event 0: the unit is being
// released (index -1); event 1: a parameter value was set; units may send events of their own.
class wzObserver
{
public:
    virtual ~wzObserver() = default;
    virtual void notify(wzDSP* dsp, int event, int index, float value, int a, int b) = 0;
    // Hands over what was recorded for later delivery; called through wzDSP::forwardToObserver.
    virtual void deliverPending() = 0;
    // Whether notifications made off the main thread reach this observer at once.
    virtual bool receivesImmediately() const = 0;
};

class wzDSP_Parent : public vey::Node, public veyPlugin::IDSPParentInterface
{
public:
    explicit wzDSP_Parent(vey::INode* parent) : vey::Node(parent) {}
};

// The node every unit of the unit engine derives from: a place in the node tree, a table of
// typed parameters with normalised values, an observer, and the operations hosts drive units
// through. Values are lock-free single floats written by whoever drives the unit and read by
// the unit on the audio thread; get, set and parameterInfo are constant-time and never
// allocate. Indices outside the table answer 0 or null, or are ignored: they come from patch
// data and scripts.
class wzDSP : public wzDSP_Parent, public veyPlugin::IDSPInterface
{
public:
    // Names a parameter in the node tree: reached by name through the node's attributes.
    class wzParameter : public vey::INode::IAttribute
    {
    public:
        wzParameter(veyPlugin::IDSPInterface* dsp, int index) : m_dsp(dsp), m_index(index) {}
        veyPlugin::IDSPInterface* dsp() const { return m_dsp; }
        int index() const { return m_index; }

    private:
        veyPlugin::IDSPInterface* m_dsp;
        int m_index;
    };

    // Host flag bits of tempoChanged.
    enum TempoFlags : unsigned
    {
        TransportRunning = 0x04,
        PositionJump = 0x08,
        TempoChange = 0x20,
        BarLengthChange = 0x40,
    };
    // Bits of process' flags word.
    enum ProcessFlags : int
    {
        InputSilent = 0x01,
        OutputSilent = 0x02,
        ClearOutputs = 0x04,
    };
    // Most output channels the base clears.
    static constexpr int MaxClearedChannels = 6;

    // A non-null parent becomes the node parent and gets the unit as its child.
    wzDSP(vey::INode* parent, wzStreamInfo* streamInfo);
    ~wzDSP() override;

    // Installs the unit's table: values get their defaults and every named row its attribute.
    // Rows come through parameterInfo, so units that compute rows take part.
    void initParameters(const wzParameterDescription* table, int publicCount, int totalCount);
    // The same for a unit whose table holds fewer rows than it has parameters (it computes the
    // others in parameterInfo); the base lookup never reads past rowCount.
    void initParameters(const wzParameterDescription* table, int rowCount, int publicCount, int totalCount);

    // Node attributes: the parameters by name, in name order.
    AttributeList attributes() const override;
    IAttribute* attribute(const std::string& name) const override;
    bool hasAttribute(const std::string& name) const override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int parentQuery() override { return 0; }
    void setChildParameterValue(veyPlugin::IDSPInterface* child, int index, float value) override;
    // No unit gives this a meaning.
    void childOperation(veyPlugin::IDSPInterface*, int) override {}
    void release() override;
    void setStreamInfo(veyPlugin::IStreamInfoInterface* info) override;
    // Keeps the old stream info for null; always true.
    virtual bool setStreamInfo(wzStreamInfo* info);
    void tempoChanged(unsigned) override {}
    virtual void refresh() {}
    virtual void reset() {}
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    virtual bool processMidi(const X7MidiEvent*, int) { return false; }
    void midiEvent(const X7MidiEvent* event, int frameOffset) override { processMidi(event, frameOffset); }
    int midiQuery() override { return 0; }
    void forwardToObserver() override;
    int parameterCount(bool all) override { return all ? m_totalCount : m_publicCount; }
    // Exact byte-wise search from start to the end, then from 0 to start; -1 when absent.
    virtual int findParameter(const char* name, int start);
    // Values are normalised: NaN is stored as 0 and others are kept within 0..1.
    void setParameterValue(int index, float value) override;
    float getParameterValue(int index) const override;
    float parameterQuery(int, float& out) override
    {
        out = 0.0f;
        return 0.0f;
    }
    // Defaults into every value, without notifications. The defaults are those of the rows
    // parameterInfo gives, so computed rows never read past the table.
    virtual void resetToDefaults();
    const wzParameterDescription* parameterInfo(int index) override;
    virtual void setChildParameterValue(wzDSP* child, int index, float value);

    // Names used by the engine's callers.
    float getParameter(int index) const { return getParameterValue(index); }
    int numParameters(bool all = false) { return parameterCount(all); }
    void childParameterChanged(veyPlugin::IDSPInterface* child, int index, float value)
    {
        setChildParameterValue(child, index, value);
    }

    // Takes ownership; the observer is set once, so a second one is refused (false).
    bool setObserver(wzObserver* observer);
    wzObserver* observer() const { return m_observer.load(std::memory_order_acquire); }

    wzStreamInfo* streamInfo() const { return m_streamInfo; }
    vey::INode* parentDsp() const { return m_parentDsp; }
    const wzParameterDescription* descriptors() const { return m_descriptors; }
    int publicCount() const { return m_publicCount; }
    int totalCount() const { return m_totalCount; }
    int rowCount() const { return m_rowCount; }

protected:
    // The stored value without the index check, for lookups that know their rows.
    float value(int index) const { return m_values[index].load(std::memory_order_relaxed); }
    // For units that set their table fields without initParameters.
    void setTableFields(const wzParameterDescription* table, int rowCount, int publicCount, int totalCount);

    vey::INode* m_parentDsp;
    wzStreamInfo* m_streamInfo;
    std::unique_ptr<std::atomic<float>[]> m_values;
    const wzParameterDescription* m_descriptors = nullptr;
    int m_rowCount = 0;
    int m_publicCount = 0;
    int m_totalCount = 0;

private:
    void buildAttributes();

    // Owned attributes, one per named row, and their names in name order.
    std::vector<wzParameter> m_parameters;
    std::vector<std::pair<std::string, wzParameter*>> m_attributes;
    std::atomic<wzObserver*> m_observer{nullptr};
};
