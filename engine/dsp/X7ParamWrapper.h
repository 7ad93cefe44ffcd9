#pragma once

#include <patch/wzDSPProxy.h>

#include <refcount/Refcounted.h>
#include <statetree/Property.h>

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class StateNode;
class wzDSP;

// Shows parameters and text chunks of one patch unit as properties of a control's node and
// keeps both sides equal: a property change reaches the unit, a change the unit makes (or
// reports) reaches the property. The unit's echo of a change it was just given compares equal
// and stops there; a loop that does not settle is cut after 40 nested calls.
class X7ParamWrapper : public wzDSPProxy::Receiver
{
public:
    // How a parameter looks as a property.
    enum Kind
    {
        OnOff = 0,
        Hold = 1,
        Percent2 = 2,
        Percent6 = 3,
        ValueList = 5,
        IntegerList = 6,
        Decibel = 7,
        Semitones24 = 9,
        Semitones6 = 10,
        Percent0 = 12,
    };
    // Option bit: the property only shows the unit's value and never writes it.
    static constexpr int ReadOnly = 0x80;
    // An initial value at or below this takes the parameter's own default.
    static constexpr float UnitDefault = -999.0f;

    explicit X7ParamWrapper(StateNode* node);
    ~X7ParamWrapper() override;
    X7ParamWrapper(const X7ParamWrapper&) = delete;
    X7ParamWrapper& operator=(const X7ParamWrapper&) = delete;

    // Attaches the unit (null detaches) and forgets the parameter bindings of the previous one.
    void setParameter(wzDSP* unit);
    wzDSP* unit() const { return m_unit; }

    // The property of parameter `index`, created under the node with `options` (createProperty's
    // flags, plus ReadOnly); follow: also take the unit's plain parameter sets. `labels` replace
    // a list parameter's own texts when they are as many ("---" entries are hidden). Null
    // without a unit, a described parameter, or a kind this wrapper builds.
    vey::refptr<Property> createParameterState(int index, const std::string& name, int options, float initial,
                                               bool follow, int kind, const QStringList& labels = {});
    // A string property showing the unit's text chunk `chunk`; writeBack: edits are sent back.
    vey::refptr<Property> createStateProperty(uint32_t chunk, const std::string& name, bool observedOnly,
                                              bool writeBack);

    // Sends the change of a bound property to the unit. True when the property is bound.
    bool parameterChanged(Property* property);
    // Writes the unit's parameter unless it already holds the value.
    void setParameterValue(int index, float value);
    void setChunkText(uint32_t chunk, const QString& text);

    // wzDSPProxy::Receiver
    void unitNotified(wzDSP* dsp, int event, int index, float value, int a, int b) override;
    void forwarded(int, int) override {}

private:
    struct Binding
    {
        int kind = 0;
        int index = 0;
        bool follow = false;
        bool writes = true;
        vey::refptr<Property> property;
        QStringList labels;
    };
    struct ChunkBinding
    {
        uint32_t chunk = 0;
        bool writeBack = false;
        vey::refptr<Property> property;
    };

    void toUnit(const Binding& binding);
    void fromUnit(const Binding& binding);
    void chunkToProperty(const ChunkBinding& binding);

    StateNode* m_node;
    wzDSP* m_unit = nullptr;
    wzDSPProxy m_proxy;
    std::map<int, Binding> m_bindings;
    std::vector<ChunkBinding> m_chunks;
    std::atomic<int> m_depth{0};
    bool m_panic = false;
};
