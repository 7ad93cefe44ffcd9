#pragma once

#include <patch/wzDSPProxy.h>

#include "statetree/Property.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <string>
#include <vector>

class StateNode;
class wzDSP;

// Shows parameters and text chunks of one unit of a patch as properties of a control's node
// and keeps both sides equal: a property change goes to the unit, a unit change (its own, or
// another writer's) comes back to the property. The owning control hands every change of a
// property it observes to parameterChanged, and gets the unit's notifications through
// parameterNotification. A binding that feeds itself is cut after 40 nested changes.
class X7ParamWrapper : private wzDSPProxy::Receiver
{
public:
    // How a parameter shows as a property.
    enum Kind
    {
        OnOff = 0,
        Hold = 1,
        Percent = 2,
        FinePercent = 3,
        List = 5,
        IntegerList = 6,
        Decibel = 7,
        Float = 8,
        Semitones = 9,
        SmallSemitones = 10,
        WholePercent = 12,
    };
    // Option bit: the property only shows the unit's value and never writes it.
    static constexpr int ReadOnly = 0x80;
    // An initial value at or below this takes the parameter's own default.
    static constexpr float UnitDefault = -999.0f;

    explicit X7ParamWrapper(StateNode* node);
    ~X7ParamWrapper() override;
    X7ParamWrapper(const X7ParamWrapper&) = delete;
    X7ParamWrapper& operator=(const X7ParamWrapper&) = delete;

    // Binds to a unit (null: none); the parameter bindings are dropped, the chunk bindings stay.
    void setParameter(wzDSP* unit);
    wzDSP* wrappedUnit() const { return m_unit; }

    // A property for a parameter of the attached unit, bound both ways; null without a unit, for
    // an index the unit does not describe or a kind its type does not fit. A restored value wins
    // over the unit's, else the property starts from the unit's.
    vey::refptr<Property> createParameterState(int index, const std::string& name, int options, float initial,
                                               bool follow, int kind, const QStringList& labels = {});
    // A string property showing a text chunk; writeBack sends the property's edits to the unit.
    vey::refptr<Property> createStateProperty(uint32_t chunk, const std::string& name, bool observe,
                                              bool writeBack);

    // Writes only a value the unit does not hold already.
    void setParameterValue(int index, float value);
    void setChunkText(uint32_t chunk, const QString& text);
    // A change of an observed property; false when no binding of the wrapper writes it.
    bool parameterChanged(Property* property);
    // A notification of the attached unit: 1 a value was set (follow bindings), 2 a value
    // changed (every binding), 5 a chunk changed. Owning controls take some indices first.
    virtual void parameterNotification(wzDSP* unit, int type, int index, float value);

    // The unit's text for a value of a parameter, its unit included; empty without a type.
    QString parameterText(int index, float value) const;
    bool panicking() const { return m_panic; }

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
    };
    struct ChunkBinding
    {
        uint32_t chunk = 0;
        bool writeBack = false;
        vey::refptr<Property> property;
    };

    void unitNotified(wzDSP* dsp, int event, int index, float value, int a, int b) override;
    void forwarded(int, int) override {}
    void getValueFromTranslator(const Binding& binding);
    void setValueToTranslator(const Binding& binding);
    void setTranslatorString(const ChunkBinding& binding);

    StateNode* m_node;
    wzDSP* m_unit = nullptr;
    wzDSPProxy m_proxy;
    std::map<int, Binding> m_bindings;
    std::vector<ChunkBinding> m_chunks;
    std::atomic<int> m_depth{0};
    bool m_panic = false;
};
