#include "patch/X7ObserverChain.h"
#include "units/effects/Compressor.h"

#include <gtest/gtest.h>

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
    unit->setParameterValue(0, 1.0f);
    EXPECT_EQ(proxy.dsp, unit);
    unit->release();
    ASSERT_EQ(proxy.seen.size(), 2u);
    EXPECT_EQ(proxy.seen[1].event, 0);
    EXPECT_EQ(proxy.seen[1].index, -1);
    EXPECT_EQ(proxy.dsp, nullptr);
}

TEST(ObserverChain, AttachRefusals)
{
    Compressor unit;
    Proxy proxies[X7ObserverChain::MaxObservers + 1];
    for (int i = 0; i < X7ObserverChain::MaxObservers; ++i)
        EXPECT_TRUE(X7ObserverChain::attach(&unit, &proxies[i]));
    EXPECT_FALSE(X7ObserverChain::attach(&unit, &proxies[X7ObserverChain::MaxObservers]));
    EXPECT_FALSE(X7ObserverChain::attach(nullptr, &proxies[0]));
    EXPECT_FALSE(X7ObserverChain::attach(&unit, nullptr));

    Compressor other;
    other.setObserver(new Proxy);
    EXPECT_FALSE(X7ObserverChain::attach(&other, &proxies[0])); // a foreign observer stays
}
