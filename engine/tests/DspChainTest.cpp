/*
 * Runs short blocks of known samples through a chain of audio nodes and checks the samples that
 * come out, how often a node ran and which stream info it holds. Fixture tests share one stream
 * info and one chain, and process in place, so a block has to be refilled before each run whose
 * result matters. The later tests replace the function a writer calls while it waits, then edit
 * the chain while another thread processes it. The last ones check when a silent signal lets a
 * node be skipped.
 */
#include "engine/tests/TestNodes.h"
#include "core/tests/TestSupport.h"

#include <engine/nodes/AudioDelegate.h>
#include <engine/nodes/DspChain.h>
#include <engine/nodes/SideChainDsp.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/root/CrossfadeStereo.h>

#include <gtest/gtest.h>

#include <QThread>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using enginetest::GainNode;

namespace {

// A stereo block the tests own.
struct Block
{
    // The channel table points into the two vectors, so they must keep their size for the life of
    // the block; a copied Block would still point at the samples of its source.
    explicit Block(int frames, float value = 0.0f) : left(frames, value), right(frames, value)
    {
        channels[0] = left.data();
        channels[1] = right.data();
    }
    void fill(float value)
    {
        std::fill(left.begin(), left.end(), value);
        std::fill(right.begin(), right.end(), value);
    }
    std::vector<float> left, right;
    float* channels[2];
};

// The stream is declared before the chain, so it is destroyed after it; the chain is given only
// its address.
struct ChainFixture : testing::Test
{
    void SetUp() override
    {
        // The block size is set before the chain sees the stream, so nodes inserted later are
        // prepared for 128 frames.
        stream.setBlockSize(Frames);
        chain = vey::makeRefcounted<vey::DspChain>();
        chain->setStreamInfo(&stream);
    }
    // In place: the nodes read and write the outputs.
    void run(Block& block) { chain->process(0, nullptr, 2, block.channels, Frames, &blockValue, nullptr); }

    static constexpr int Frames = 128;
    wzStreamInfo stream;
    vey::refptr<vey::DspChain> chain;
    int blockValue = 0;
};

} // namespace

TEST(CrossfadeStereo, LinearOverTheBlock)
{
    const unsigned n = 7;
    Block into(n, 0.0f), from(n, 1.0f);
    crossfadeStereo(into.channels, from.channels, n, true);
    // With n = 7 the step is 1/8. Fading out, the gain of the second signal runs from 1.0 down to
    // 0.25, one step per frame; the block ends before zero, which the next block takes over.
    const float step = 1.0f / (n + 1);
    float g = 1.0f;
    for (unsigned i = 0; i < n; ++i, g -= step) {
        EXPECT_FLOAT_EQ(into.left[i], g);
        EXPECT_FLOAT_EQ(into.right[i], g);
    }
    // The crossfade writes into its first argument, so the first result has to be cleared before
    // the other direction is tried.
    into.fill(0.0f);
    crossfadeStereo(into.channels, from.channels, n, false);
    EXPECT_EQ(into.left[0], 0.0f);
    // Fading in starts at exactly 0 and ends at 6/8 = 0.75, again short of the full value.
    EXPECT_FLOAT_EQ(into.left[n - 1], (n - 1) * step);
}

TEST_F(ChainFixture, EmptyChainLeavesOutputsAlone)
{
    Block block(Frames, 0.25f);
    run(block);
    EXPECT_EQ(block.left, std::vector<float>(Frames, 0.25f));
    EXPECT_EQ(block.right, std::vector<float>(Frames, 0.25f));
}

TEST_F(ChainFixture, SetNodeGrowsTheListWithNullEntries)
{
    auto node = vey::makeRefcounted<GainNode>(2.0f);
    // Index 5 in an empty list makes six entries, with 0 to 4 left null; processing has to step
    // over them to reach the node.
    chain->setNode(node.get(), 5);
    ASSERT_EQ(chain->masterNodes().size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(chain->masterNodes()[i].node);
    EXPECT_EQ(node->streamInfo(), &stream) << "prepared on insertion";

    Block block(Frames, 0.5f);
    run(block);
    EXPECT_EQ(node->processed.load(), 1);
    EXPECT_EQ(block.left[0], 1.0f);
    EXPECT_EQ(blockValue, 0) << "the caller's block value is not changed";

    // Removing leaves the list as long as it was.
    chain->setNode(nullptr, 5);
    EXPECT_EQ(chain->masterNodes().size(), 6u);
    run(block);
    // The test's own reference keeps the node alive after its removal, so its counter can still be
    // read; it stays at 1 because the second block no longer reaches it.
    EXPECT_EQ(node->processed.load(), 1);
}

TEST_F(ChainFixture, NodesArePreparedAgainOnlyForAnotherRateOrSmallerBlock)
{
    struct Row
    {
        // Compared with the chain's rate relatively: 0.2 Hz off 44100 is about 4.5e-6 and is
        // ignored, 1 Hz off is about 2.3e-5 and makes the chain prepare the node again.
        float nodeRate;
        int nodeBlock;
        bool prepared;
    };
    const Row rows[] = {
        {48000.0f, 128, true},  {44100.2f, 128, false}, // relative difference below 1e-5
        {44101.0f, 128, true},                          // above it
        {44100.0f, 128, false}, {44100.0f, 64, false},
        {44100.0f, 256, true}, // the chain's blocks are smaller
    };
    // When the node joins the chain, and when a node that was switched off comes back on.
    for (const bool reactivated : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << (reactivated ? "switched on again, " : "inserted, ")
                                            << r.nodeRate << " Hz, " << r.nodeBlock);
            wzStreamInfo other;
            other.setSampleRate(r.nodeRate);
            other.setBlockSize(r.nodeBlock);
            auto node = vey::makeRefcounted<GainNode>();
            Block block(Frames);
            if (reactivated) {
                // The node first plays one block and then sits through one while off, so the chain
                // has seen both states before the stream info is swapped.
                chain->setNode(node.get(), 0);
                run(block);
                node->setActive(false);
                run(block);
                node->setStreamInfo(&other);
                // Another block while still off shows that the chain does not touch the swapped
                // info until the node is active again.
                run(block);
                ASSERT_EQ(node->streamInfo(), &other) << "an inactive node is left alone";
                node->setActive(true);
                // Switching on only sets the state; the check for a differing stream happens in
                // the next processed block.
                run(block);
            } else {
                node->setStreamInfo(&other);
                // No block is run on this path: the check for a differing stream happens inside
                // setNode itself.
                chain->setNode(node.get(), 0);
            }
            // Compares addresses, not contents: a prepared node points at the chain's stream, the
            // others keep the one they were given.
            EXPECT_EQ(node->streamInfo(), r.prepared ? &stream : &other);
        }
    }
}

TEST_F(ChainFixture, BypassCrossfadesOverOneBlockThenRunsIntoScratch)
{
    auto node = vey::makeRefcounted<GainNode>(2.0f);
    chain->setNode(node.get(), 0);
    const float dry = 0.5f, wet = 1.0f;
    // The same step as in the plain crossfade, here 1/129.
    const float step = 1.0f / (Frames + 1);
    Block block(Frames);

    // Refilled before each run because the node doubles the block in place; without this the next
    // block would start from 1.0 and not from the dry 0.5.
    block.fill(dry);
    run(block);
    EXPECT_EQ(block.left[0], wet);

    // The request takes effect over the next block: it starts fully wet at 1.0 and its last sample
    // is 0.5 + 0.5 * 2/129, about 0.508. Only after that block is the bypass acknowledged.
    node->setBypassRequested(true);
    block.fill(dry);
    run(block);
    for (int i = 0; i < Frames; ++i) {
        const float g = 1.0f - i * step;
        ASSERT_NEAR(block.left[i], dry + (wet - dry) * g, 1e-5f) << i;
        ASSERT_NEAR(block.right[i], dry + (wet - dry) * g, 1e-5f) << i;
    }
    EXPECT_TRUE(node->bypassAcknowledged());
    EXPECT_FALSE(chain->bypassRequested()) << "the chain's own request stays untouched";

    block.fill(dry);
    run(block);
    // The node ran on this block too, yet the output is exactly the dry signal, so its result must
    // not land in the outputs.
    EXPECT_EQ(block.left, std::vector<float>(Frames, dry));
    EXPECT_EQ(node->processed.load(), 3) << "a bypassed node keeps running";

    node->setBypassRequested(false);
    block.fill(dry);
    run(block);
    EXPECT_EQ(block.left[0], dry);
    // Fading back in starts at the dry value and ends at 0.5 + 0.5 * 127/129, about 0.992; the
    // block after it is the first that is wet throughout.
    EXPECT_NEAR(block.left[Frames - 1], dry + (wet - dry) * (Frames - 1) * step, 1e-5f);
    EXPECT_FALSE(node->bypassAcknowledged());

    block.fill(dry);
    run(block);
    EXPECT_EQ(block.left, std::vector<float>(Frames, wet));
}

TEST_F(ChainFixture, BypassWithoutCrossfadeSwitchesAtTheBlockBoundary)
{
    chain->setCrossfadeBypassChanges(false);
    auto node = vey::makeRefcounted<GainNode>(2.0f);
    chain->setNode(node.get(), 0);
    // Requested before the first block, so with crossfading off that whole block is already dry; a
    // running node would have given 1.0.
    node->setBypassRequested(true);
    Block block(Frames, 0.5f);
    run(block);
    EXPECT_EQ(block.left, std::vector<float>(Frames, 0.5f));
}

TEST_F(ChainFixture, NestedChainIsNotBypassedByItsInnerNode)
{
    auto inner = vey::makeRefcounted<vey::DspChain>();
    auto doubler = vey::makeRefcounted<GainNode>(2.0f);
    auto tripler = vey::makeRefcounted<GainNode>(3.0f);
    inner->setNode(doubler.get(), 0);
    inner->setNode(tripler.get(), 1);
    chain->setNode(inner.get(), 0);
    doubler->setBypassRequested(true);

    Block block(Frames);
    // The first block holds the doubler's crossfade, so only a later one shows the settled result.
    for (int i = 0; i < 3; ++i) {
        block.fill(1.0f);
        run(block);
    }
    EXPECT_FALSE(inner->bypassRequested());
    // The outer chain still runs the inner one: only the doubler is out.
    EXPECT_EQ(block.left, std::vector<float>(Frames, 3.0f));
}

TEST_F(ChainFixture, MonoInputFeedsTheFirstNodeOnBothChannels)
{
    auto first = vey::makeRefcounted<GainNode>(1.0f);
    auto second = vey::makeRefcounted<GainNode>(1.0f);
    chain->setNode(first.get(), 0);
    chain->setNode(second.get(), 1);
    std::vector<float> mono(Frames, 0.75f);
    float* in[1] = {mono.data()};
    Block out(Frames);
    // One input channel for two outputs: the first node gets the same pointer twice, without a
    // copy. The block value may be null, as here.
    chain->process(1, in, 2, out.channels, Frames, nullptr, nullptr);
    EXPECT_EQ(first->lastInputs[0], mono.data());
    EXPECT_EQ(first->lastInputs[1], mono.data());
    EXPECT_EQ(second->lastInputs[0], out.channels[0]) << "later nodes run in place";
    EXPECT_EQ(out.right, std::vector<float>(Frames, 0.75f));
}

TEST_F(ChainFixture, UnusableInputLayoutSkipsEveryNode)
{
    auto node = vey::makeRefcounted<GainNode>(2.0f);
    chain->setNode(node.get(), 0);
    auto delegate = vey::makeRefcounted<vey::AudioDelegate>();
    // The delegate is filled with a value neither the input nor the doubled input has, so the
    // output shows where its samples came from.
    std::fill_n(delegate->buffer().channel(0), Frames, 0.25f);
    std::fill_n(delegate->buffer().channel(1), Frames, 0.25f);
    chain->addAudioDelegate(delegate.get());

    Block in(Frames, 1.0f);
    // Three inputs for two outputs is a layout the nodes cannot be fed with; the third pointer
    // repeats the right channel just to be valid.
    float* inputs[3] = {in.channels[0], in.channels[1], in.channels[1]};
    Block out(Frames);
    chain->process(3, inputs, 2, out.channels, Frames, nullptr, nullptr);
    EXPECT_EQ(node->processed.load(), 0);
    EXPECT_EQ(out.left, std::vector<float>(Frames, 0.25f)) << "the mixed delegates stay";
}

TEST_F(ChainFixture, DelegateGainsGlideAndSnap)
{
    auto delegate = vey::makeRefcounted<vey::AudioDelegate>();
    chain->addAudioDelegate(delegate.get());
    // 32/44100 is about 0.000726.
    EXPECT_FLOAT_EQ(delegate->step(), 32.0f / 44100.0f);
    std::fill_n(delegate->buffer().channel(0), Frames, 1.0f);
    std::fill_n(delegate->buffer().channel(1), Frames, 1.0f);

    Block block(Frames);
    run(block);
    EXPECT_EQ(block.left, std::vector<float>(Frames, 1.0f));

    delegate->setTargetGain(0, 0.0f);
    delegate->setTargetGain(1, 0.0f);
    float previous = 1.0f;
    int blocks = 0;
    // The exact comparison with zero can end the loop because the gain snaps to its target instead
    // of creeping towards it. The limit of 1000 keeps a gain that never arrives from hanging the
    // test.
    while (delegate->currentGain(0) != 0.0f && blocks < 1000) {
        // Delegates are added to what the block holds, so it must start at zero for its samples to
        // show the delegate alone.
        block.fill(0.0f);
        run(block);
        ++blocks;
        const float g = delegate->currentGain(0);
        ASSERT_LT(g, previous);
        ASSERT_TRUE(g == 0.0f || g >= 1e-4f) << "snaps once within 1e-4";
        for (int i = 1; i < Frames; ++i)
            ASSERT_LE(block.left[i], block.left[i - 1]) << "never overshoots within a block";
        ASSERT_GE(block.left[Frames - 1], 0.0f);
        previous = g;
    }
    EXPECT_GT(blocks, 1) << "approaches over several blocks";
    EXPECT_EQ(delegate->currentGain(1), 0.0f);
    block.fill(0.0f);
    run(block);
    EXPECT_EQ(block.left, std::vector<float>(Frames, 0.0f)) << "a silent delegate adds nothing";
}

TEST(SideChain, SenderRampsThenSendsTheExactTarget)
{
    wzStreamInfo stream;
    stream.setBlockSize(64);
    auto receiver = vey::makeRefcounted<vey::SideChainDsp>();
    auto sender = vey::makeRefcounted<vey::SideChainSenderDsp>();
    receiver->setStreamInfo(&stream);
    sender->setStreamInfo(&stream);
    sender->setReceiver(receiver.get(), 0);
    sender->setTargetGain(0.5f);

    Block in(64, 1.0f), out(64, 0.0f);
    for (int i = 0; i < 2000 && sender->isRamping(); ++i) {
        sender->process(2, in.channels, 2, out.channels, 64, nullptr, nullptr);
        // Drops what the ramp has sent so far, so that the sum checked below holds just the one
        // block sent at the final gain.
        receiver->input(0).clear();
    }
    ASSERT_FALSE(sender->isRamping());
    // Exact equality is meant: the ramp has to end on the target itself, not close to it.
    EXPECT_EQ(sender->currentGain(), 0.5f);

    sender->process(2, in.channels, 2, out.channels, 64, nullptr, nullptr);
    EXPECT_EQ(out.left, std::vector<float>(64, 0.0f)) << "the sender's own outputs stay";
    Block dry(64, 0.25f), mixed(64, 0.0f);
    receiver->process(2, dry.channels, 2, mixed.channels, 64, nullptr, nullptr);
    // The receiver adds its side input to its own signal: 0.25 + 1.0 * 0.5 = 0.75. These values
    // are exact in binary, so the vectors can be compared without a tolerance.
    EXPECT_EQ(mixed.left, std::vector<float>(64, 0.75f));
    EXPECT_EQ(receiver->input(0).channel(0)[0], 0.0f) << "inputs are cleared for the next block";
}

// The writer's wait is replaced for the test: it counts and, when asked, lets the
// simulated audio thread go on.
namespace {
std::atomic<int> g_waits{0};
std::function<void()> g_onWait;
// With no callback set it yields, so a waiting writer gives the audio thread a chance to finish
// its block.
void countingWait()
{
    g_waits.fetch_add(1);
    if (g_onWait)
        g_onWait();
    else
        std::this_thread::yield();
}
struct WaitHook
{
    // The counter is global and outlives a test, so it starts again from zero with each hook.
    WaitHook()
    {
        g_waits = 0;
        vey::DspChain::setWaitFunction(&countingWait);
    }
    // The callback may capture locals of a test by reference, so it is dropped together with the
    // hook and cannot run in a later test.
    ~WaitHook()
    {
        vey::DspChain::setWaitFunction(nullptr);
        g_onWait = nullptr;
    }
};

// Blocks inside process until released.
class GateNode : public GainNode
{
public:
    void process(int ic, float** in, int oc, float** out, int frames, int* bv, float** extra) override
    {
        // Set before the spin, so a test that sees it knows the audio thread is inside process and
        // stays there until the gate opens.
        entered.store(true);
        while (!open.load())
            std::this_thread::yield();
        GainNode::process(ic, in, oc, out, frames, bv, extra);
    }
    std::atomic<bool> entered{false};
    // Stays true once set, so later blocks pass straight through the gate.
    std::atomic<bool> open{false};
};
} // namespace

TEST_F(ChainFixture, WriterDoesNotWaitWhileAudioIsStopped)
{
    WaitHook hook;
    // The temporary reference ends with the statement; from then on the chain's own reference
    // keeps the node.
    for (unsigned i = 0; i < 4; ++i)
        chain->setNode(vey::makeRefcounted<GainNode>().get(), i);
    chain->addAudioDelegate(vey::makeRefcounted<vey::AudioDelegate>().get());
    EXPECT_EQ(g_waits.load(), 0);
}

TEST_F(ChainFixture, WriterWaitsWhileAudioStillReadsTheListItWouldReplace)
{
    WaitHook hook;
    auto gate = vey::makeRefcounted<GateNode>();
    chain->setNode(gate.get(), 0);

    std::atomic<bool> returned{false};
    std::thread audio([&] {
        Block block(Frames, 1.0f);
        chain->process(0, nullptr, 2, block.channels, Frames, nullptr, nullptr);
        returned.store(true);
    });
    // Editing has to start after the audio thread has taken its list, otherwise there would be
    // nothing for the writer to wait for.
    ASSERT_TRUE(qm25test::waitUntil([&] { return gate->entered.load(); }, std::chrono::seconds(10)));

    // The first edit goes into the other list at once.
    chain->setNode(vey::makeRefcounted<GainNode>().get(), 1);
    EXPECT_EQ(g_waits.load(), 0);

    // The second would overwrite the list the audio thread is still in.
    g_onWait = [&] {
        // Runs on the writer's thread from inside its wait. The gate must open here: the writer
        // waits for the block to end and the block waits for the gate, so neither would go on.
        gate->open.store(true);
        qm25test::waitUntil([&] { return returned.load(); }, std::chrono::seconds(10));
    };
    chain->setNode(vey::makeRefcounted<GainNode>().get(), 2);
    // How many times the writer waits is not fixed, only that it does so at least once and comes
    // back after the audio block has returned.
    EXPECT_GE(g_waits.load(), 1);
    EXPECT_TRUE(returned.load());
    audio.join();

    Block block(Frames, 1.0f);
    run(block);
    // The gate and the two later nodes share the default gain, so three in series give 2 * 2 * 2 =
    // 8; a lost edit would leave a smaller product.
    EXPECT_EQ(block.left[0], 8.0f) << "all three edits arrived";
}

TEST(DspChainConcurrency, EditsWhileTheAudioThreadPlays)
{
    WaitHook hook;
    constexpr int Frames = 64;
    wzStreamInfo stream;
    stream.setBlockSize(Frames);
    auto chain = vey::makeRefcounted<vey::DspChain>();
    chain->setStreamInfo(&stream);

    // The nodes' callbacks refer to these counters, so the test must not return before every
    // created node has reported its end.
    std::atomic<int> created{0}, destroyed{0}, destroyedElsewhere{0};
    auto makeNode = [&] {
        auto node = vey::makeRefcounted<GainNode>(1.0f);
        created.fetch_add(1);
        node->onDestroyed = [&](bool onCollector) {
            // Counted before the total: once the total reaches the number created, this count is
            // final as well.
            if (!onCollector)
                destroyedElsewhere.fetch_add(1);
            destroyed.fetch_add(1);
        };
        return node;
    };

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        Block block(Frames);
        while (!stop.load()) {
            block.fill(1.0f);
            chain->processEvents();
            chain->process(0, nullptr, 2, block.channels, Frames, nullptr, nullptr);
            blocks.fetch_add(1);
        }
    });

    // A fixed seed repeats the same edits in each run; how they interleave with the audio thread
    // still varies.
    std::mt19937 random(6);
    std::vector<vey::refptr<vey::AudioDelegate>> delegates;
    for (int edit = 0; edit < 3000; ++edit) {
        const unsigned index = random() % 8;
        // About one edit in four clears one of the eight places, the rest put a new node there, so
        // nodes are replaced and released throughout.
        if (random() % 4 == 0) {
            chain->setNode(nullptr, index);
        } else {
            chain->setNode(makeNode().get(), index);
        }
        if (edit % 500 == 0) {
            auto delegate = vey::makeRefcounted<vey::AudioDelegate>();
            delegate->setTargetGain(0, 0.0f);
            delegate->setTargetGain(1, 0.0f);
            chain->addAudioDelegate(delegate.get());
        }
    }
    ASSERT_TRUE(qm25test::waitUntil([&] { return blocks.load() > 10; }, std::chrono::seconds(10)));
    stop.store(true);
    // Joined before the test processes a block itself, so that two threads never run the chain at
    // once.
    audio.join();

    // The last publication is what the audio thread plays: exactly the master list.
    int live = 0;
    for (const auto& entry : chain->masterNodes())
        live += entry.node ? 1 : 0;
    std::vector<GainNode*> nodes;
    for (const auto& entry : chain->masterNodes())
        if (entry.node)
            nodes.push_back(static_cast<GainNode*>(entry.node.get()));
    std::vector<int> before;
    for (GainNode* n : nodes)
        before.push_back(n->processed.load());
    // The block carries sound, since a settled node could be skipped on silence and its count
    // would not move.
    Block block(Frames, 1.0f);
    chain->process(0, nullptr, 2, block.channels, Frames, nullptr, nullptr);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->processed.load(), before[i] + 1);
    EXPECT_EQ(static_cast<int>(nodes.size()), live);
    EXPECT_FALSE(GainNode::deadNodeProcessed().load());

    // Nodes are destroyed on another thread some time after the last reference goes, so the end is
    // polled for and not expected at once.
    chain.reset();
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return destroyed.load() == created.load(); }, std::chrono::seconds(30)));
    EXPECT_EQ(destroyedElsewhere.load(), 0) << "nodes die on the collector thread";
}

namespace {

// A gain whose settled rule the test sets.
class SettledNode : public GainNode
{
public:
    // The parameter hides the member of the same name: the initializer sets the member from the
    // parameter.
    explicit SettledNode(float gain, bool settled) : GainNode(gain), settled(settled) {}
    bool isSettled() const override { return settled; }
    std::atomic<bool> settled;
};

} // namespace

// A settled node is skipped while the signal it would get is silence, and only then: sound, a
// node that is not settled or a bypass that changes make it run.
TEST_F(ChainFixture, SettledNodesAreSkippedOnlyWhileTheSignalIsSilent)
{
    struct Case
    {
        const char* name;
        float signal;
        bool settled;
        bool bypassTurnsOn;
        bool processed;
    };
    const Case cases[] = {
        {"silence into a settled node", 0.0f, true, false, false},
        {"sound into a settled node", 0.25f, true, false, true},
        {"silence into a node that is not settled", 0.0f, false, false, true},
        {"silence into a settled node whose bypass turns on", 0.0f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chain for each case, so no bypass state or earlier block carries over.
        auto local = vey::makeRefcounted<vey::DspChain>();
        local->setStreamInfo(&stream);
        auto node = vey::makeRefcounted<SettledNode>(2.0f, c.settled);
        local->setNode(node.get(), 0);
        // Requested before the first block, so the change falls into the very block that is
        // counted.
        node->setBypassRequested(c.bypassTurnsOn);
        Block block(Frames, c.signal);
        local->process(0, nullptr, 2, block.channels, Frames, &blockValue, nullptr);
        // Silence comes out as 0 whether or not the node ran, so only the counter tells skipping
        // from running.
        EXPECT_EQ(node->processed.load(), c.processed ? 1 : 0);
        if (!c.bypassTurnsOn)
            EXPECT_FLOAT_EQ(block.left[5], c.signal * 2.0f);
    }
}

// In series: what a node before gives decides whether the settled one after it runs, and a chain
// is settled only when every node of it is and nothing is mixed into it.
TEST_F(ChainFixture, ASettledNodeAfterASourceRunsWhenTheSourceGivesSound)
{
    auto source = vey::makeRefcounted<SettledNode>(1.0f, false);
    auto after = vey::makeRefcounted<SettledNode>(3.0f, true);
    chain->setNode(source.get(), 0);
    chain->setNode(after.get(), 1);
    Block sound(Frames, 0.5f);
    run(sound);
    EXPECT_EQ(after->processed.load(), 1);
    // 0.5 * 1 * 3 = 1.5: the settled node ran because the source before it passed on sound.
    EXPECT_FLOAT_EQ(sound.right[9], 1.5f);
    Block silence(Frames);
    run(silence);
    EXPECT_EQ(source->processed.load(), 2);
    // The unsettled source ran again, but it gave silence, so the count of the node after it stays
    // at 1.
    EXPECT_EQ(after->processed.load(), 1);
    EXPECT_FALSE(chain->isSettled());
    // The source was the only node that was not settled, so this alone changes the answer of the
    // chain.
    source->settled = true;
    EXPECT_TRUE(chain->isSettled());
    // A settled chain inside another one is skipped as a whole.
    auto outer = vey::makeRefcounted<vey::DspChain>();
    outer->setStreamInfo(&stream);
    outer->setNode(chain.get(), 0);
    Block rest(Frames);
    outer->process(0, nullptr, 2, rest.channels, Frames, &blockValue, nullptr);
    EXPECT_EQ(source->processed.load(), 2);
    // The delegate's presence is enough to unsettle the chain, though both nodes are still settled
    // and the test put no sound into its buffer.
    chain->addAudioDelegate(vey::makeRefcounted<vey::AudioDelegate>().get());
    EXPECT_FALSE(chain->isSettled());
}
