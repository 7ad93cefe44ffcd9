#pragma once

#include <dsp/patch/wzDSPProxy.h>

#include <core/refcount/Refcounted.h>
#include <core/statetree/Property.h>

#include <QString>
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
// reports) reaches the property. The owning control hands every change of a property it
// observes to parameterChanged; the unit's notifications arrive through parameterNotification,
// and changes the unit makes on its own (a sequencer's step) through the control's idle pass.
// The unit's echo of a change it was just given compares equal and stops there; a loop that
// does not settle is cut after 40 nested calls.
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
        Float = 8,
        Semitones24 = 9,
        Semitones6 = 10,
        // The property's kind follows the parameter's description: an "Off|On" list or a
        // one-step type a two-state, another list its entries, a stepped type an integer, the
        // rest a plain 0..1 value.
        Described = 11,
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

    // Attaches the unit (null detaches) and forgets the parameter bindings; their properties
    // stay on the node, and the chunk bindings stay.
    void setParameter(wzDSP* unit);
    wzDSP* unit() const { return m_unit; }

    // The property of parameter `index`, created under the node with `options` (createProperty's
    // flags, plus ReadOnly); follow: also take the unit's plain parameter sets. `labels` replace
    // a list parameter's own texts when they are as many ("---" entries are hidden). A value
    // restored from the saved state or given as `initial` wins over the unit's, else the
    // property starts from the unit's. Null without a unit, a described parameter, or a kind
    // this wrapper builds; a Described property without a unit is made from `initial` and
    // stays unbound.
    vey::refptr<Property> createParameterState(int index, const std::string& name, int options, float initial,
                                               bool follow, int kind, const QStringList& labels = {});
    // A string property showing the unit's text chunk `chunk`; writeBack: edits are sent back.
    vey::refptr<Property> createStateProperty(uint32_t chunk, const std::string& name, bool observedOnly,
                                              bool writeBack);

    // Sends the change of a bound property to the unit. True when the property is bound (a
    // read-only one included).
    bool parameterChanged(Property* property);
    // A bound property that only shows what the unit reports: its changes go nowhere.
    bool onlyReports(const Property* property) const;
    // Writes the unit's parameter unless it already holds the value.
    void setParameterValue(int index, float value);
    void setChunkText(uint32_t chunk, const QString& text);
    // A notification of the attached unit: 0 it goes away, 1 a value was set (follow
    // bindings), 2 a value changed (every binding), 5 a chunk changed. Owning controls may take
    // some indices first and pass the rest on.
    virtual void parameterNotification(wzDSP* unit, int type, int index, float value);
    // Control side: parameters the unit changed since the last pass reach their properties.
    void idle();
    // The unit's value of a bound property into it now.
    void refresh(Property* property);

    // The unit's text for a value of a parameter, its unit included; empty without a type.
    QString parameterText(int index, float value) const;
    // A unit's current value of a parameter as its type shows it, without and with only its
    // unit; empty for a parameter without a type.
    static QString parameterValueText(wzDSP* unit, int index);
    static QString parameterUnitText(wzDSP* unit, int index);
    bool panicking() const { return m_panic; }

    // wzDSPProxy::Receiver
    void unitNotified(wzDSP* dsp, int event, int index, float value, int a, int b) override;
    void forwarded(int, int) override {}

protected:
    void onParameterNotification(wzDSP* unit, int type, int index);

private:
    struct Binding
    {
        int kind = 0;
        int index = 0;
        bool follow = false;
        bool writes = true;
        vey::refptr<Property> property;
        QStringList labels;
        // The unit's value as last written or shown, for the idle pass.
        float last = 0.0f;
    };
    struct ChunkBinding
    {
        uint32_t chunk = 0;
        bool writeBack = false;
        vey::refptr<Property> property;
    };

    void getValueFromTranslator(Binding& binding);
    void setValueToTranslator(Binding& binding);
    void setTranslatorString(const ChunkBinding& binding);

    StateNode* m_node;
    wzDSP* m_unit = nullptr;
    wzDSPProxy m_proxy;
    std::map<int, Binding> m_bindings;
    std::vector<ChunkBinding> m_chunks;
    std::atomic<int> m_depth{0};
    bool m_panic = false;
    // The property being shown the unit's value: its own change notice is no edit.
    Property* m_showing = nullptr;
};
