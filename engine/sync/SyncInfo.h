#pragma once

#include <core/refcount/Refcounted.h>

#include <atomic>
#include <cstdint>

namespace vey {

// A number that the audio thread writes while other threads read it (the idle step shows the
// beat phase, the controls set the beat): every read sees a whole value, never one torn
// between two writes or cached from before. It orders nothing else, and costs no lock.
class SharedDouble
{
public:
    SharedDouble(double value = 0.0) : m_value(value) {}
    SharedDouble(const SharedDouble& other) : m_value(other.load()) {}
    SharedDouble& operator=(const SharedDouble& other) { return *this = other.load(); }
    SharedDouble& operator=(double value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    // One writer at a time: a read and a write, not one step.
    SharedDouble& operator+=(double value) { return *this = load() + value; }
    SharedDouble& operator-=(double value) { return *this = load() - value; }
    SharedDouble& operator*=(double value) { return *this = load() * value; }
    operator double() const { return load(); }
    double load() const { return m_value.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread never waits for a lock");
    std::atomic<double> m_value;
};

// A shared musical clock: tempo, running beat and the beat's phase in the bar.
// Its users write the fields directly; setCurrentBeat keeps the phase in step.
class SyncInfo : public virtual refcounted
{
public:
    // Key synchronisation's record; the beat clock does not touch it.
    class KeyInfo
    {
    public:
        KeyInfo() = default;
        KeyInfo(int32_t k, int32_t m, double t) : key(k), mode(m), tune(t) {}
        virtual ~KeyInfo();
        bool operator==(const KeyInfo& o) const { return key == o.key && mode == o.mode && tune == o.tune; }
        bool operator!=(const KeyInfo& o) const { return !(*this == o); }

        // 0 or less: no key.
        int32_t key = 0;
        int32_t mode = 0;
        double tune = 1.0;
    };

    SyncInfo() = default;
    ~SyncInfo() override;

    // Stores the beat and its phase in [0, 4). A NaN or infinite beat resets the
    // beat to 0, logs and throws std::runtime_error("beatphase broken: <beat>").
    void setCurrentBeat(const double& beat);

    double barLength() const { return timeSignatureNumerator.load() / timeSignatureDenominator.load() * 4.0; }

    SharedDouble timeSignatureDenominator = 4.0;
    SharedDouble timeSignatureNumerator = 4.0;
    SharedDouble reserved = 0.0;
    SharedDouble tempo = 120.0;
    SharedDouble currentBeat = 0.0;
    SharedDouble beatPhase = 0.0;
};

} // namespace vey
