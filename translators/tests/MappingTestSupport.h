#pragma once

// Fixtures of the translator tests: a state map that serves the mapping kinds, properties
// bound to a value, a filter that records the commands a translator sends, and signal counts.

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace mappingtest {

using LogCapture = qm25test::MessageCapture;

// Accepts everything; keeps each command (mode 2) the property was asked to apply.
struct CommandRecorder : Property::Filter
{
    bool accept(int mode, const State& value) override
    {
        if (mode == Command)
            commands.push_back(value);
        return true;
    }
    std::vector<int32_t> tags() const
    {
        std::vector<int32_t> result;
        for (const State& c : commands)
            result.push_back(c.type);
        return result;
    }
    template <typename T> T field(size_t command, int32_t offset) const
    {
        T v{};
        commands.at(command).read(offset, v);
        return v;
    }
    std::vector<State> commands;
};

// A value of any tag with these payload bytes.
inline State rawValue(int32_t tag, const QByteArray& bytes)
{
    uint8_t* p = nullptr;
    State v = StateValue::allocate(tag, bytes.size(), &p);
    if (p)
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    return v;
}

// The bytes of one plain field, to build payloads with.
template <typename T> QByteArray bytesOf(T v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), int(sizeof(T)));
}

template <typename T> T field(const State& value, int32_t offset)
{
    T v{};
    EXPECT_TRUE(value.read(offset, v)) << "offset " << offset << " outside a value of " << value.size;
    return v;
}

// Counts every emission of the named signals of one object.
class SignalCounter
{
public:
    template <typename Object, typename... Signals> SignalCounter(Object* object, Signals... signalList)
    {
        int index = 0;
        (connect(object, signalList, index++), ...);
    }
    ~SignalCounter()
    {
        for (const QMetaObject::Connection& c : m_connections)
            QObject::disconnect(c);
    }
    // Emissions in order, by the position of the signal in the constructor's list.
    const std::vector<int>& order() const { return m_order; }
    int count(int index) const
    {
        int n = 0;
        for (int i : m_order)
            n += i == index ? 1 : 0;
        return n;
    }
    void clear() { m_order.clear(); }

private:
    template <typename Object, typename Signal> void connect(Object* object, Signal signal, int index)
    {
        m_connections.push_back(
            QObject::connect(object, signal, [this, index] { m_order.push_back(index); }));
    }
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<int> m_order;
};

class TranslatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    // A property holding the value, and its translator as T (null when it is another class).
    template <class T> vey::refptr<T> bind(const State& value, const char* path = "/Test/Property")
    {
        property = map->findProperty(path);
        property->setState(value);
        return translatorCast<T>(property);
    }
    // Starts recording the commands sent to the bound property.
    CommandRecorder& record()
    {
        recorder = vey::makeRefcounted<CommandRecorder>();
        property->addFilter(recorder.get());
        return *recorder;
    }
    State value() const { return property->currentValue(); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<Property> property;
    vey::refptr<CommandRecorder> recorder;
};

} // namespace mappingtest
