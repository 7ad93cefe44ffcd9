// Controller input paths: the assignment dispatch table, the jog wheel on the input thread,
// the position item and the MIDI log line, against their time goals.

#include "benchmarks/common/AllocationCount.h"

#include "assignments/HighSpeedAssignments.h"
#include "assignments/MidiAssignmentItem.h"
#include "assignments/MidiLog.h"
#include "assignments/PositionItem.h"

#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_assignments";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    static QCoreApplication app(argc, argv);
    registerMappingTranslators();
}

// A control-change assignment as the scripts declare it, with a handler that does nothing,
// so that the figures leave the scripts' own work out.
class BenchAssignment : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int type MEMBER m_type)
    Q_PROPERTY(int channel MEMBER m_channel)
    Q_PROPERTY(int cc MEMBER m_cc)
    Q_PROPERTY(bool isSimpleAssignment MEMBER m_simple)
    Q_PROPERTY(bool normalizeValue MEMBER m_normalize)
public:
    BenchAssignment(int channel, int cc) : m_channel(channel), m_cc(cc) {}
    Q_INVOKABLE QVariant onCC(QVariant, QVariant, QVariant) { return QVariant(); }

private:
    int m_type = 2;
    int m_channel;
    int m_cc;
    bool m_simple = false;
    bool m_normalize = true;
};

std::unique_ptr<veyAssignments::Midi::MidiAssignmentItem> assignmentTree(int count)
{
    auto root = std::make_unique<veyAssignments::Midi::MidiAssignmentItem>();
    for (int i = 0; i < count; ++i)
        (new BenchAssignment(i % 16, i % 128))->setParentItem(root.get());
    return root;
}

// A deck property of a fresh state tree, holding its first value; the tree lives as long as this.
struct TreeProperty
{
    vey::refptr<TesselStateMap> map;
    vey::refptr<Property> property;
};

TreeProperty treeProperty(const char* path, const State& first)
{
    ensureApplication();
    TreeProperty tree{vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>()),
                      nullptr};
    tree.property = tree.map->findProperty(path);
    tree.property->setState(first);
    return tree;
}

// One message through a table of 256 entries, of which two listen to it.
void BM_MidiInDispatch256(benchmark::State& state)
{
    ensureApplication();
    auto root = assignmentTree(256);
    const veyMidiMessage message({0xB3, 19, 64}, 1.0);
    root->midiIn(message);
    for (auto _ : state)
        root->midiIn(message);
}
BENCHMARK(BM_MidiInDispatch256);

// Reading a tree of 500 assignments into the table (the goal is 20 ms).
void BM_RebuildDispatch500(benchmark::State& state)
{
    ensureApplication();
    auto root = assignmentTree(500);
    auto* marker = new QQuickItem;
    for (auto _ : state) {
        marker->setParentItem(nullptr);
        marker->setParentItem(root.get());
        benchmark::DoNotOptimize(root->dispatchTable().size());
    }
}
BENCHMARK(BM_RebuildDispatch500)->Unit(benchmark::kMillisecond);

// One jog message pair on the input thread (the goal is 2 us per message, no allocation of
// its own; the translator's command is counted separately below).
void BM_JogWheelReceive(benchmark::State& state)
{
    const TreeProperty jogProperty = treeProperty("/Deck1/Jog", StateValue::makeDeltaAction());
    QObjProperty target(jogProperty.property, nullptr);
    veyAssignments::Midi::HighSpeedJogWheelAssignment jog;
    jog.setTarget(&target);
    jog.setChannel(0);
    jog.setCc(1);
    jog.setLsbcc(33);
    jog.setEnabled(true);
    veyMidiMessage messages[2] = {veyMidiMessage({0xB0, 1, 0}), veyMidiMessage({0xB0, 33, 0})};
    int position = 0;
    const long before = bench::allocations();
    for (auto _ : state) {
        position = (position + 7) & 0x3FFF;
        messages[0].bytes[2] = static_cast<unsigned char>(position >> 7);
        messages[1].bytes[2] = static_cast<unsigned char>(position & 0x7F);
        jog.midiReceived(nullptr, 2, messages);
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_JogWheelReceive);

// The same messages on another channel: the receiver's own cost without the translator.
void BM_JogWheelReceiveIgnored(benchmark::State& state)
{
    veyAssignments::Midi::HighSpeedJogWheelAssignment jog;
    jog.setChannel(0);
    jog.setEnabled(true);
    const veyMidiMessage messages[2] = {veyMidiMessage({0xB5, 1, 0}), veyMidiMessage({0xB5, 33, 0})};
    const long before = bench::allocations();
    for (auto _ : state)
        jog.midiReceived(nullptr, 2, messages);
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_JogWheelReceiveIgnored);

// One step value and one motor time stamp on the input thread, each written to the platter
// translator (the goal is 2 us per message).
void BM_MotorPlatterReceive(benchmark::State& state)
{
    const TreeProperty platter = treeProperty("/Deck1/Platter", StateValue::makePlatterMidi());
    QObjProperty target(platter.property, nullptr);
    veyAssignments::Midi::HighSpeedMotorAssignment motor;
    motor.setTarget(&target);
    motor.setChannel(0);
    motor.setCc(5);
    motor.setEnabled(true);
    veyMidiMessage messages[2] = {veyMidiMessage({0xB0, 5, 3}), veyMidiMessage({0xE0, 0, 0})};
    int stamp = 0;
    const long before = bench::allocations();
    for (auto _ : state) {
        stamp = (stamp + 1411) & 0x3FFF;
        messages[1].bytes[1] = static_cast<unsigned char>(stamp & 0x7F);
        messages[1].bytes[2] = static_cast<unsigned char>(stamp >> 7);
        motor.midiReceived(nullptr, 2, messages);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_MotorPlatterReceive);

// One update with a new segment each time (the goal is 5 us).
void BM_PositionItemUpdate(benchmark::State& state)
{
    vey::refptr<LockFreeRingBuffer> ring = vey::makeRefcounted<LockFreeRingBuffer>();
    const TreeProperty position =
        treeProperty("/Private/Deck1/MidiSamplePosition", StateValue::makeRingBuffer(ring));
    veyAssignments::Midi::PositionItem item(position.property);
    double t = 0.0;
    for (auto _ : state) {
        const veyAssignments::Midi::PositionItem::Segment s{t, t + 1.0, t, t + 1.0, 0.01, t};
        ring->write(&s, int32_t(sizeof s));
        item.updateAt(t + 0.005);
        t += 0.01;
    }
}
BENCHMARK(BM_PositionItemUpdate);

// One log line (the goal is 5 us).
void BM_MidiLogLine(benchmark::State& state)
{
    veyAssignments::Midi::MidiLog log;
    const veyMidiMessage message({0xB2, 7, 100});
    for (auto _ : state)
        log.midi(message);
}
BENCHMARK(BM_MidiLogLine);

} // namespace

#include "bench_controller_input.moc"
