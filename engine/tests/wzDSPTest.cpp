/*
 * Exercises the base class of the audio units through a small subclass that installs a table of
 * four parameters. A recording observer writes each notification to a log owned by the test, which
 * shows what a change, a reset or a release sends. Other tests cover output clearing, the choice
 * of stream description, the links between parent and child units, and indices and values out of
 * range. Log and flag are declared before the unit in each test, because the unit deletes its
 * observer and the observer still writes the flag then.
 */
#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// The table below keeps the addresses of these two, so they have to live as long as it does.
wzParameterTypePercent percent;
wzParameterTypeOnOff onOff;

// The rows stand in index order, and the tests use the position in the array as the parameter's
// index. D differs from the rest: it is of the text kind and has no type object.
const wzParameterDescription kFour[] = {
    {0, "A", 0, 0.25f, "Alpha", &percent, nullptr, 0},
    {1, "B", 0, 1.0f, "Beta", &onOff, "help", 2},
    {2, "C", 0, 0.0f, nullptr, &percent, nullptr, 0},
    {3, "D", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 3},
};

class FourParameters : public wzDSP
{
public:
    explicit FourParameters(vey::INode* parent = nullptr, wzStreamInfo* info = nullptr) : wzDSP(parent, info)
    {
        // 3 is the count without the text parameter and 4 the count with it; parameterCount(false)
        // and parameterCount(true) give them back.
        initParameters(kFour, 3, 4);
    }
};

// What one notify() call carried; its last two numbers are dropped.
struct Notification
{
    wzDSP* dsp;
    int event;
    int index;
    float value;
};

// Holds references to the test's own log and flag, because the observer itself is gone once its
// unit is, and the test looks at both afterwards.
class RecordingObserver : public wzObserver
{
public:
    RecordingObserver(std::vector<Notification>& log, bool& deleted) : m_log(log), m_deleted(deleted) {}
    ~RecordingObserver() override { m_deleted = true; }
    void notify(wzDSP* dsp, int event, int index, float value, int, int) override
    {
        m_log.push_back({dsp, event, index, value});
    }
    void deliverPending() override { ++delivered; }
    bool receivesImmediately() const override { return true; }
    // Kept in the observer, so it can be read only while the unit lives.
    int delivered = 0;

private:
    std::vector<Notification>& m_log;
    bool& m_deleted;
};

// A stream description that is not a wzStreamInfo.
class ForeignStreamInfo : public veyPlugin::IStreamInfoInterface
{
public:
    // Every function is here just to make the class concrete. Its type is what the test needs, so
    // the setters drop their values and the getters return constants.
    bool setTempo(double) override { return false; }
    void advance(int) override {}
    float sampleRate() const override { return 48000.0f; }
    void setSampleRate(const float&) override {}
    int blockSize() const override { return 64; }
    void setBlockSize(const int&) override {}
    int inputChannels() const override { return 2; }
    void setInputChannels(const int&) override {}
    int outputChannels() const override { return 2; }
    void setOutputChannels(const int&) override {}
    double beatPosition() const override { return 0.0; }
    void setBeatPosition(const double&) override {}
    double startBeat() const override { return 0.0; }
    void setStartBeat(const double&) override {}
    double barLength() const override { return 4.0; }
    void setBarLength(const double&) override {}
    double tempo() const override { return 120.0; }
    double beatsPerSample() const override { return 0.0; }
    void setBeatsPerSample(const double&) override {}
    double samplesPerBeat() const override { return 0.0; }
    void setSamplesPerBeat(const double&) override {}
    bool isPlaying() const override { return false; }
    void setPlaying(const bool&) override {}
    float* bufferA() const override { return nullptr; }
    float* bufferB() const override { return nullptr; }
    bool auxiliaryFlag() const override { return false; }
    void setAuxiliaryFlag(const bool&) override {}
};

} // namespace

TEST(wzDSP, InstallsTheTable)
{
    FourParameters dsp;
    EXPECT_EQ(dsp.parameterCount(false), 3);
    EXPECT_EQ(dsp.parameterCount(true), 4);
    EXPECT_EQ(dsp.numParameters(), 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dsp.getParameterValue(i), kFour[i].defaultValue);
        // The same address, not an equal copy: a unit points into the table it was given, so the
        // table must outlive it.
        EXPECT_EQ(dsp.parameterInfo(i), &kFour[i]);
    }
    const auto attributes = dsp.attributes();
    // ASSERT rather than EXPECT, as the loop below indexes four attributes.
    ASSERT_EQ(attributes.size(), 4u);
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        auto* parameter = dynamic_cast<wzDSP::wzParameter*>(attributes[static_cast<std::size_t>(i)]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->index(), i) << names[i];
        // The cast gives both sides the interface type, so the same base part of the unit is
        // compared.
        EXPECT_EQ(parameter->dsp(), static_cast<veyPlugin::IDSPInterface*>(&dsp));
        EXPECT_EQ(dsp.attribute(names[i]), attributes[static_cast<std::size_t>(i)]);
    }
    EXPECT_TRUE(dsp.hasAttribute("C"));
    EXPECT_FALSE(dsp.hasAttribute("E"));
    EXPECT_EQ(dsp.attribute(""), nullptr);
}

// The start decides where the search begins, not what it can find: "B" gives 1 from 2, 99 and -5
// alike. Without a match the result is -1.
TEST(wzDSP, FindsParametersFromAStart)
{
    FourParameters dsp;
    EXPECT_EQ(dsp.findParameter("B", 2), 1); // found after wrapping around
    EXPECT_EQ(dsp.findParameter("C", 2), 2);
    EXPECT_EQ(dsp.findParameter("D", 0), 3);
    EXPECT_EQ(dsp.findParameter(nullptr, 0), -1);
    EXPECT_EQ(dsp.findParameter("Z", 1), -1);
    EXPECT_EQ(dsp.findParameter("a", 0), -1); // exact, case included
    EXPECT_EQ(dsp.findParameter("B", 99), 1); // a start outside searches from 0
    EXPECT_EQ(dsp.findParameter("B", -5), 1);
}

TEST(wzDSP, NotifiesOnceOnSetAndNeverOnReset)
{
    std::vector<Notification> log;
    bool deleted = false;
    {
        // The block ends the unit's life before the flag is looked at.
        FourParameters dsp;
        dsp.setParameterValue(0, 0.7f); // without an observer it only stores
        EXPECT_EQ(dsp.getParameter(0), 0.7f);

        // Passes to the unit with the first setObserver(). The refused second call must leave it
        // in place, which the notification that follows shows.
        auto* observer = new RecordingObserver(log, deleted);
        ASSERT_TRUE(dsp.setObserver(observer));
        EXPECT_FALSE(dsp.setObserver(observer)); // written once
        dsp.setParameterValue(2, 0.4f);
        // One entry, for the set just above; the earlier one came before there was an observer.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].dsp, &dsp);
        EXPECT_EQ(log[0].event, 1);
        EXPECT_EQ(log[0].index, 2);
        EXPECT_EQ(log[0].value, 0.4f);

        dsp.resetToDefaults();
        // Four values went back to their defaults and the log did not grow.
        EXPECT_EQ(log.size(), 1u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dsp.getParameterValue(i), kFour[i].defaultValue);

        dsp.forwardToObserver();
        EXPECT_EQ(observer->delivered, 1);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted); // the unit owns its observer
}

TEST(wzDSP, ReleaseSendsEventZeroFirst)
{
    std::vector<Notification> log;
    bool deleted = false;
    // On the heap because release() gives the unit up; the pointer must not be used after it.
    auto* dsp = new FourParameters;
    dsp->setObserver(new RecordingObserver(log, deleted));
    dsp->release();
    ASSERT_EQ(log.size(), 1u);
    // The observer is told while it still exists and then deleted. Index -1 goes with an event
    // that concerns no single parameter.
    EXPECT_EQ(log[0].event, 0);
    EXPECT_EQ(log[0].index, -1);
    EXPECT_EQ(log[0].value, 0.0f);
    EXPECT_TRUE(deleted);
}

TEST(wzDSP, ClearsAtMostSixOutputsWhenAsked)
{
    wzStreamInfo info;
    // Two more than the six that may be cleared, so channels 6 and 7 show the limit.
    info.setOutputChannels(8);
    FourParameters dsp(nullptr, &info);
    constexpr int frames = 16;
    // Processing 16 frames from offset 4 touches samples 4 to 19, hence 20 per channel. They start
    // at 1, so a cleared sample stands out.
    std::vector<std::vector<float>> channels(8, std::vector<float>(frames + 4, 1.0f));
    float* outputs[8];
    for (int c = 0; c < 8; ++c)
        outputs[c] = channels[static_cast<std::size_t>(c)].data();

    int flags = 0;
    dsp.process(nullptr, outputs, frames, &flags, 4);
    EXPECT_EQ(channels[0][4], 1.0f); // not asked: nothing written

    flags = wzDSP::ClearOutputs | wzDSP::InputSilent;
    dsp.process(nullptr, outputs, frames, &flags, 4);
    // The request to clear is taken out once done, while the other flag stays for whoever comes
    // next.
    EXPECT_EQ(flags, wzDSP::InputSilent);
    for (int c = 0; c < 8; ++c) {
        const auto& ch = channels[static_cast<std::size_t>(c)];
        EXPECT_EQ(ch[3], 1.0f) << c; // before the offset
        // Samples 4 and 19 are the first and last of the range, so a range off by one at either
        // end shows.
        EXPECT_EQ(ch[4], c < 6 ? 0.0f : 1.0f) << c;
        EXPECT_EQ(ch[frames + 3], c < 6 ? 0.0f : 1.0f) << c;
    }
}

TEST(wzDSP, StreamInfoThatIsNotOneKeepsTheOld)
{
    wzStreamInfo info;
    FourParameters dsp(nullptr, &info);
    ForeignStreamInfo foreign;
    // The cast picks the overload for the general interface, which has to find out at run time
    // whether it was given a wzStreamInfo.
    dsp.setStreamInfo(static_cast<veyPlugin::IStreamInfoInterface*>(&foreign));
    EXPECT_EQ(dsp.streamInfo(), &info);
    // A null pointer reports success and still leaves the old description in place.
    EXPECT_TRUE(dsp.setStreamInfo(static_cast<wzStreamInfo*>(nullptr)));
    EXPECT_EQ(dsp.streamInfo(), &info);
    wzStreamInfo other;
    // The same overload as for the foreign one, now with an object of the right type, which is
    // taken.
    dsp.setStreamInfo(static_cast<veyPlugin::IStreamInfoInterface*>(&other));
    EXPECT_EQ(dsp.streamInfo(), &other);
}

TEST(wzDSP, NodeTreeLinksWithoutOwning)
{
    auto parent = std::make_unique<FourParameters>();
    auto child = std::make_unique<FourParameters>(parent.get());
    EXPECT_EQ(child->parent(), parent.get());
    EXPECT_EQ(child->parentDsp(), parent.get());
    EXPECT_EQ(parent->childCount(), 1);
    // The parent goes first here, so it has to clear the link in its child; otherwise the child
    // would keep a dangling pointer.
    parent.reset();
    EXPECT_EQ(child->parent(), nullptr); // alive, with no parent

    auto grandchild = std::make_unique<FourParameters>(child.get());
    // The other order: a child that goes takes itself out of its parent's count.
    grandchild.reset();
    EXPECT_EQ(child->childCount(), 0);
}

TEST(wzDSP, ChildParameterValuesGoThroughTheWzForm)
{
    class Host : public FourParameters
    {
    public:
        using wzDSP::setChildParameterValue;
        // This override alone would hide the base overload for the interface type, which the using
        // line brings back. The test calls that overload and expects the value to arrive here.
        void setChildParameterValue(wzDSP* child, int index, float value) override
        {
            child->setParameterValue(index, value);
        }
    } host;
    FourParameters child;
    host.setChildParameterValue(static_cast<veyPlugin::IDSPInterface*>(&child), 2, 0.9f);
    EXPECT_EQ(child.getParameterValue(2), 0.9f);
    host.childParameterChanged(nullptr, 2, 0.1f); // no child: nothing
    FourParameters plain;
    // Without the override the value ends in the base class, so the child keeps 0.9.
    plain.setChildParameterValue(static_cast<veyPlugin::IDSPInterface*>(&child), 2, 0.2f);
    EXPECT_EQ(child.getParameterValue(2), 0.9f); // the base does nothing
    plain.childOperation(&child, 5);             // and this neither: it never recurses
}

// Indices and values come from patch data and scripts.
TEST(wzDSP, OutsideIndicesAndValuesAreSafe)
{
    std::vector<Notification> log;
    bool deleted = false;
    FourParameters dsp;
    dsp.setObserver(new RecordingObserver(log, deleted));
    // 4 is the first index past the table. A set there is dropped without a notification, and a
    // read gives 0.
    for (int index : {-1, 4, 1000000, std::numeric_limits<int>::min()}) {
        dsp.setParameterValue(index, 0.5f);
        EXPECT_EQ(dsp.getParameterValue(index), 0.0f);
        EXPECT_EQ(dsp.parameterInfo(index), nullptr);
    }
    EXPECT_TRUE(log.empty());

    // Values are limited to the range 0 to 1 and a NaN becomes 0, so what is stored is a usable
    // number for each row.
    struct Row
    {
        float in;
        float stored;
    } rows[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                {std::numeric_limits<float>::infinity(), 1.0f},
                {-std::numeric_limits<float>::infinity(), 0.0f},
                {1.5f, 1.0f},
                {-0.25f, 0.0f},
                {0.3f, 0.3f}};
    for (const Row& r : rows) {
        dsp.setParameterValue(0, r.in);
        EXPECT_EQ(dsp.getParameterValue(0), r.stored) << r.in;
    }
    // From its default of 0.25 the value goes to 0, 1, 0, 1, 0 and 0.3. Each row changes it, so
    // there are six notifications.
    EXPECT_EQ(log.size(), 6u);

    // Starts at 7 to show that the query writes 0 and does not leave the variable alone; the chunk
    // size of 5 below serves the same end.
    float out = 7.0f;
    EXPECT_EQ(dsp.parameterQuery(0, out), 0.0f);
    EXPECT_EQ(out, 0.0f);
    int size = 5;
    EXPECT_EQ(dsp.getChunk(0x58377a7a, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(dsp.setChunk(0x58377a7a, "x", 1));
}

TEST(wzDSP, ATableInstalledAgainMayGrow)
{
    FourParameters dsp;
    dsp.setParameterValue(0, 0.9f);
    // A smaller table first: index 3 is then outside, until the larger one brings it back with its
    // default.
    dsp.initParameters(kFour, 2, 2);
    EXPECT_EQ(dsp.parameterCount(true), 2);
    EXPECT_EQ(dsp.parameterInfo(3), nullptr);
    dsp.initParameters(kFour, 3, 4);
    EXPECT_EQ(dsp.getParameterValue(3), kFour[3].defaultValue);
    EXPECT_EQ(dsp.parameterInfo(3), &kFour[3]);
}
