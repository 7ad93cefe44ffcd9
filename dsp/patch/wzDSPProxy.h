#pragma once

#include <dsp/framework/wzDSP.h>

#include <atomic>

// The control-side observer of one unit, one per bound control. It attaches itself to its
// target's observer chain and hands what the chain delivers to the bound receiver (the control's
// parameter wrapper). Changes the unit makes off the main thread reach it only when the chain is
// flushed, so the receiver always runs on the main thread.
class wzDSPProxy : public wzObserver
{
public:
    class Receiver
    {
    public:
        virtual ~Receiver() = default;
        virtual void unitNotified(wzDSP* dsp, int event, int index, float value, int a, int b) = 0;
        virtual void forwarded(int a, int b) = 0;
    };

    explicit wzDSPProxy(Receiver* receiver = nullptr) : m_receiver(receiver) {}
    ~wzDSPProxy() override;
    wzDSPProxy(const wzDSPProxy&) = delete;
    wzDSPProxy& operator=(const wzDSPProxy&) = delete;

    // Leaves the current target's chain and joins the chain of `dsp` (null only detaches).
    // False when `dsp` carries an observer that is not a chain: the proxy then has no target.
    bool setTarget(wzDSP* dsp);
    wzDSP* target() const { return m_target.load(std::memory_order_acquire); }
    void setReceiver(Receiver* receiver) { m_receiver = receiver; }

    void notify(wzDSP* dsp, int event, int index, float value, int a, int b) override;
    void deliverPending() override {}
    bool receivesImmediately() const override { return false; }
    void forwardSecond(int a, int b);

private:
    std::atomic<wzDSP*> m_target{nullptr};
    Receiver* m_receiver;
};
