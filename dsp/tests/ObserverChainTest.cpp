#include "dsp/tests/PatchFixtures.h"
#include "dsp/patch/X7ObserverChain.h"
#include "dsp/patch/wzDSPProxy.h"
#include "dsp/units/effects/Compressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Seen
{
    int event;
    int index;
    float value;
};

// Stands for the user-interface proxy: it wants notifications on the main thread only.
class Proxy : public wzObserver
{
public:
    explicit Proxy(bool immediate = false) : m_immediate(immediate) {}
    void notify(wzDSP* dsp, int event, int index, float value, int, int) override
    {
        seen.push_back({event, index, value});
        if (event == 0)
            this->dsp = nullptr;
        else
            this->dsp = dsp;
        threads.push_back(std::this_thread::get_id());
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return m_immediate; }

    std::vector<Seen> seen;
    std::vector<std::thread::id> threads;
    wzDSP* dsp = nullptr;

private:
    bool m_immediate;
};

} // namespace

TEST(ObserverChain, DefersChangesMadeOffTheMainThread)
{
    ASSERT_TRUE(X7ObserverChain::onMainThread());
    Compressor unit;
    Proxy proxy;
    Proxy meter(true);
    ASSERT_TRUE(X7ObserverChain::attach(&unit, &proxy));
    ASSERT_TRUE(X7ObserverChain::attach(&unit, &meter));
    auto* chain = dynamic_cast<X7ObserverChain*>(unit.observer());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->observerCount(), 2);

    // On the main thread every observer hears at once.
    unit.setParameterValue(2, 0.3f);
    ASSERT_EQ(proxy.seen.size(), 1u);
    EXPECT_EQ(meter.seen.size(), 1u);

    // Off it, only the observer that asks for it; the proxy waits for the main thread.
    std::thread audio([&] {
        unit.setParameterValue(4, 0.1f);
        unit.setParameterValue(4, 0.2f); // the later value replaces the earlier
        unit.setParameterValue(7, 0.9f);
        chain->notify(&unit, 1, X7ObserverChain::MuteIndex, 1.0f, 0, 0);
        chain->notify(&unit, 1, 2000, 0.5f, 0, 0); // no slot: every observer at once
    });
    audio.join();
    EXPECT_EQ(meter.seen.size(), 6u);
    ASSERT_EQ(proxy.seen.size(), 2u);
    EXPECT_EQ(proxy.seen[1].index, 2000);

    unit.forwardToObserver();
    ASSERT_EQ(proxy.seen.size(), 5u);
    EXPECT_EQ(proxy.seen[2].index, 4);
    EXPECT_EQ(proxy.seen[2].value, 0.2f);
    EXPECT_EQ(proxy.seen[3].index, 7);
    EXPECT_EQ(proxy.seen[4].index, X7ObserverChain::MuteIndex);
    for (std::size_t i = 2; i < proxy.threads.size(); ++i)
        EXPECT_EQ(proxy.threads[i], X7ObserverChain::mainThread());
    EXPECT_EQ(meter.seen.size(), 6u); // it had them already

    unit.forwardToObserver(); // delivered once
    EXPECT_EQ(proxy.seen.size(), 5u);

    EXPECT_TRUE(X7ObserverChain::detach(&unit, &meter));
    EXPECT_FALSE(X7ObserverChain::detach(&unit, &meter));
    EXPECT_EQ(chain->observerCount(), 1);
}

TEST(ObserverChain, ReleaseTellsTheProxiesToLetGo)
{
    auto* unit = new Compressor;
    Proxy proxy;
    X7ObserverChain::attach(unit, &proxy);
    // Knee: a row that writes no other rows (Mode rewrites Punch and Adapt).
    unit->setParameterValue(1, 1.0f);
    EXPECT_EQ(proxy.dsp, unit);
    unit->release();
    ASSERT_EQ(proxy.seen.size(), 2u);
    EXPECT_EQ(proxy.seen[1].event, 0);
    EXPECT_EQ(proxy.seen[1].index, -1);
    EXPECT_EQ(proxy.dsp, nullptr);
}

TEST(ObserverChain, AttachRefusalsAndNodeReuse)
{
    Compressor unit;
    // One proxy per bound control: a unit with many knobs on screen has many of them.
    Proxy proxies[20];
    for (auto& p : proxies)
        EXPECT_TRUE(X7ObserverChain::attach(&unit, &p));
    X7ObserverChain* chain = X7ObserverChain::of(&unit);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->observerCount(), 20);
    EXPECT_EQ(chain->nodeCount(), 20);

    // A leaving observer empties its node, and the next one to come claims it.
    EXPECT_TRUE(X7ObserverChain::detach(&unit, &proxies[3]));
    EXPECT_EQ(chain->observerCount(), 19);
    Proxy late;
    EXPECT_TRUE(X7ObserverChain::attach(&unit, &late));
    EXPECT_EQ(chain->nodeCount(), 20);

    EXPECT_FALSE(X7ObserverChain::attach(nullptr, &proxies[0]));
    EXPECT_FALSE(X7ObserverChain::attach(&unit, nullptr));

    Compressor other;
    other.setObserver(new Proxy);
    EXPECT_FALSE(X7ObserverChain::attach(&other, &proxies[0])); // a foreign observer stays
}

namespace {

struct Receiver : wzDSPProxy::Receiver
{
    void unitNotified(wzDSP* dsp, int event, int index, float value, int, int) override
    {
        seen.push_back({event, index, value});
        units.push_back(dsp);
    }
    void forwarded(int a, int b) override { second.push_back(a * 1000 + b); }
    std::vector<Seen> seen;
    std::vector<wzDSP*> units;
    std::vector<int> second;
};

} // namespace

TEST(DSPProxy, FollowsItsTargetAndLeavesItsNode)
{
    Compressor a, b;
    Receiver r1, r2;
    auto first = std::make_unique<wzDSPProxy>(&r1);
    wzDSPProxy second(&r2);
    EXPECT_TRUE(first->setTarget(&a));
    EXPECT_TRUE(second.setTarget(&a));
    X7ObserverChain* chain = X7ObserverChain::of(&a);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->observerCount(), 2); // two proxies, one chain

    a.setParameterValue(1, 0.25f);
    ASSERT_EQ(r1.seen.size(), 1u);
    EXPECT_EQ(r1.seen[0].index, 1);
    EXPECT_EQ(r1.units[0], &a);
    EXPECT_EQ(r2.seen.size(), 1u);

    // Moving to another unit: the old unit no longer reaches it.
    EXPECT_TRUE(second.setTarget(&b));
    EXPECT_EQ(second.target(), &b);
    EXPECT_EQ(chain->observerCount(), 1);
    a.setParameterValue(1, 0.5f);
    b.setParameterValue(2, 0.75f);
    ASSERT_EQ(r2.seen.size(), 2u);
    EXPECT_EQ(r2.units[1], &b);
    EXPECT_EQ(r2.seen[1].value, 0.75f);

    // A notification about a unit that is not its target is not passed on.
    second.notify(&a, 1, 0, 1.0f, 0, 0);
    EXPECT_EQ(r2.seen.size(), 2u);
    second.forwardSecond(3, 4);
    EXPECT_EQ(r2.second, std::vector<int>{3004});

    // A destroyed proxy leaves its node empty; a third proxy takes it over.
    first.reset();
    EXPECT_EQ(chain->observerCount(), 0);
    wzDSPProxy third(&r2);
    EXPECT_TRUE(third.setTarget(&a));
    EXPECT_EQ(chain->nodeCount(), 2);
    a.setParameterValue(0, 0.1f);
    EXPECT_EQ(r1.seen.size(), 2u);

    EXPECT_TRUE(third.setTarget(nullptr));
    EXPECT_EQ(third.target(), nullptr);
    EXPECT_EQ(chain->observerCount(), 0);

    Compressor foreign;
    foreign.setObserver(new Proxy);
    EXPECT_FALSE(third.setTarget(&foreign));
    EXPECT_EQ(third.target(), nullptr);
}

TEST(DSPProxy, ForgetsAReleasedUnit)
{
    auto* unit = new Compressor;
    Receiver r;
    {
        wzDSPProxy proxy(&r);
        proxy.setTarget(unit);
        unit->release();
        EXPECT_EQ(proxy.target(), nullptr);
        ASSERT_EQ(r.seen.size(), 1u);
        EXPECT_EQ(r.seen[0].event, 0);
    } // its destructor must not reach into the freed chain
}

// The instance's maintenance step is the flush: a value set on the audio thread waits for it
// and arrives once, with the last value set.
TEST(DSPProxy, OffMainThreadChangesWaitForTheInstanceIdle)
{
    PatchTest::registerUnits();
    PatchTest::Stream stream(48000.0f, 128);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    const char* doc = "<X7Patch><X7Part Type=\"TestPassThrough\" Name=\"P\"/></X7Patch>";
    X7Patch* patch = instance.loadPatch(doc, static_cast<int>(std::strlen(doc)));
    ASSERT_TRUE(patch);
    instance.addPatch(patch);
    std::vector<float> left(128), right(128);
    float* out[2] = {left.data(), right.data()};
    instance.process(nullptr, out, 128, nullptr, 0);
    auto* unit = PatchTest::unitNamed<PatchTest::PassThrough>(*patch, "P");
    ASSERT_TRUE(unit);

    Receiver r;
    wzDSPProxy proxy(&r);
    ASSERT_TRUE(proxy.setTarget(unit));

    // The test thread stands in for the audio thread; the main thread is another one.
    std::thread main([] {});
    const std::thread::id mainId = main.get_id();
    main.join();
    const std::thread::id previous = X7ObserverChain::mainThread();
    X7ObserverChain::setMainThread(mainId);
    unit->setParameterValue(0, 0.2f);
    unit->setParameterValue(0, 0.6f);
    X7ObserverChain::of(unit)->notify(unit, 1, X7ObserverChain::SoloIndex, 1.0f, 0, 0);
    X7ObserverChain::setMainThread(previous);
    EXPECT_TRUE(r.seen.empty());

    instance.idle();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].index, 0);
    EXPECT_EQ(r.seen[0].value, 0.6f);
    EXPECT_EQ(r.seen[1].index, X7ObserverChain::SoloIndex);
    instance.idle();
    EXPECT_EQ(r.seen.size(), 2u);
}
