/*
 * Each block, beginBlock points the bus slots at host output channels or at the buses' own
 * buffers, outputBus hands those slot tables to writers, and endBlock folds centre and LFE slots
 * into the fronts. prepare must run first, as it sizes every buffer and sets the channel layout.
 * Write counts and dirty bits record what was handed out, so the next beginBlock resets only that.
 */
#include "dsp/patch/X7StreamManager.h"

#include <algorithm>
#include <cstring>

// Six main channels select row 6 - 2 = 4. Slots may share a host channel, as L and Lc do there, so
// writers have to add to a slot rather than overwrite it.
const int X7StreamManager::kSurroundSlots[7][Channels] = {
    {0, 1, 2, 3, 4, 5, -1, -1}, // fixed layout
    {0, 2, 0, 2, 1, -1, 0, 2},  // 3
    {0, 1, 2, 3, -1, -1, 0, 1}, // 4
    {0, 2, 3, 4, 1, -1, 0, 2},  // 5
    {0, 2, 3, 4, 1, 5, 0, 2},   // 6
    {0, 4, 5, 6, 2, -1, 1, 3},  // 7
    {0, 4, 5, 6, 2, 7, 1, 3},   // 8
};

namespace {

void clear(float* buffer, int frames, int offset)
{
    if (buffer && frames > 0)
        std::memset(buffer + offset, 0, sizeof(float) * static_cast<std::size_t>(frames));
}

// Adds `gain` × from into both fronts, then clears `from`.
void fold(float* left, float* right, float* from, float gain, int frames, int offset)
{
    if (!from)
        return;
    for (int i = offset; i < offset + frames; ++i) {
        const float v = from[i] * gain;
        if (left)
            left[i] += v;
        // With a mono host both fronts are the same buffer, which must receive the signal once.
        if (right && right != left)
            right[i] += v;
    }
    // Emptying the source keeps the folded signal from being heard again through its own slot or
    // in a later block.
    clear(from, frames, offset);
}

} // namespace

void X7StreamManager::Bus::resetSlots()
{
    // Before prepare the own buffers are empty and the slots become null.
    for (int c = 0; c < Channels; ++c)
        routes[c] = own[c].empty() ? nullptr : own[c].data();
}

X7StreamManager::X7StreamManager()
{
    buses[0].connected = true;
}

void X7StreamManager::prepare(int frames, int inputs, int outputs)
{
    blockSize = std::max(frames, 1);
    inputCount = inputs;
    outputCount = outputs;
    mainChannels = std::max(2, inputs);
    surround = inputs > 2;
    const std::size_t n = static_cast<std::size_t>(blockSize);
    for (int c = 0; c < Channels; ++c) {
        for (auto& b : bank)
            b[c].assign(n, 0.0f);
        // Pointers are taken after assign, which may reallocate; a later prepare therefore
        // invalidates slot pointers that callers kept.
        work[c] = bank[0][c].data();
        dry[c] = bank[1][c].data();
        preMaster[c] = bank[2][c].data();
        for (AuxBus& a : aux) {
            a.buffers[c].assign(n, 0.0f);
            a.channels[c] = a.buffers[c].data();
            a.channelsUsed = 0;
        }
    }
    zeros.assign(n, 0.0f);
    for (Bus& bus : buses) {
        for (auto& own : bus.own)
            own.assign(n, 0.0f);
        bus.channelsWritten = 0;
        bus.resetSlots();
    }
    // Everything was just zeroed, so no clearing is owed to the next block.
    m_mainOwnDirty = 0;
    m_busesWritten = 0;
}

float** X7StreamManager::outputBus(int index, int channels)
{
    if (index >= OutputBuses)
        return nullptr;
    // A negative index skips this branch and reaches the main bus even while pre-master is active.
    if (index == 0 && preMasterActive) {
        preMasterChannels = std::max(preMasterChannels, channels);
        return preMaster;
    }
    const int k = index < 0 ? 0 : index;
    Bus& bus = buses[k];
    // beginBlock passes over unconnected buses, so their slots could still point at host channels
    // from an earlier connection. The first writer of a block puts them back on the own buffers.
    if (bus.channelsWritten == 0 && !bus.connected)
        bus.resetSlots();
    bus.channelsWritten = std::max(bus.channelsWritten, channels);
    // Bit k lets beginBlock reset the count of this bus without visiting all of them.
    m_busesWritten |= 1u << k;
    // A writer may fill any slot of the table it is handed.
    if (k == 0)
        for (int c = 0; c < Channels; ++c)
            if (!bus.own[c].empty() && bus.routes[c] == bus.own[c].data())
                m_mainOwnDirty |= uint8_t(1u << c);
    return bus.routes;
}

void X7StreamManager::beginBlock(float** outputs, int frames, int offset)
{
    if (outputs)
        for (int c = 0; c < std::min(mainChannels, outputCount); ++c)
            clear(outputs[c], frames, offset);
    hostOutputs = outputs;
    for (AuxBus& a : aux)
        a.channelsUsed = 0;
    preMasterChannels = 0;
    // Each pass drops the lowest set bit: 0b1010 resets buses 1 and 3. Bit 0 is masked out because
    // the main bus gets its count further down.
    for (uint32_t written = m_busesWritten & ~1u; written; written &= written - 1)
        buses[__builtin_ctz(written)].channelsWritten = 0;
    m_busesWritten = 0;
    for (int k = 1; k < OutputBuses; ++k) {
        Bus& bus = buses[k];
        if (!bus.connected)
            continue;
        // Output buses take stereo pairs after the main channels: with two main channels, bus 3
        // starts at 2 + 2 * 2 = 6.
        const int left = mainChannels + 2 * (k - 1);
        float* l = outputs && left < outputCount ? outputs[left] : nullptr;
        float* r = outputs && left + 1 < outputCount ? outputs[left + 1] : nullptr;
        // Slots go to the own buffers first, so C, LFE and a side without a host channel still
        // have somewhere to write.
        bus.resetSlots();
        if (l) {
            bus.routes[L] = bus.routes[Ls] = bus.routes[Lc] = l;
            clear(l, frames, offset);
        }
        if (r) {
            bus.routes[R] = bus.routes[Rs] = bus.routes[Rc] = r;
            clear(r, frames, offset);
        }
    }
    Bus& main = buses[0];
    main.resetSlots();
    if (surround) {
        main.channelsWritten = mainChannels;
        // Surround means at least three main channels, hence row 1 or higher; more than eight use
        // the last row.
        const int* table = kSurroundSlots[fixedLayout ? 0 : std::min(mainChannels, 8) - 2];
        for (int s = 0; s < Channels; ++s)
            if (table[s] >= 0 && outputs && table[s] < outputCount)
                main.routes[s] = outputs[table[s]];
    } else {
        main.channelsWritten = 2;
        if (outputs) {
            main.routes[L] = main.routes[Ls] = main.routes[Lc] = outputs[0];
            // A single host output carries both sides.
            main.routes[R] = main.routes[Rs] = main.routes[Rc] = outputCount > 1 ? outputs[1] : outputs[0];
        }
    }
    // The main bus' own buffers (unmapped slots) start the block silent; only those handed out
    // since they were last cleared can hold anything.
    for (uint8_t dirty = m_mainOwnDirty; dirty; dirty &= uint8_t(dirty - 1))
        clear(main.own[__builtin_ctz(dirty)].data(), frames, offset);
    m_mainOwnDirty = 0;
}

// Repeats the channel arithmetic of beginBlock and has to change with it. With two main channels,
// eight outputs and only bus 2 connected besides the main one, bits 0, 1, 4 and 5 are set: 0x33.
uint32_t X7StreamManager::hostChannelsCleared() const
{
    uint32_t cleared = 0;
    for (int c = 0; c < std::min(mainChannels, std::min(outputCount, 32)); ++c)
        cleared |= 1u << c;
    for (int k = 1; k < OutputBuses; ++k) {
        if (!buses[k].connected)
            continue;
        for (int c = mainChannels + 2 * (k - 1); c < mainChannels + 2 * k; ++c)
            if (c < outputCount && c < 32)
                cleared |= 1u << c;
    }
    return cleared;
}

void X7StreamManager::endBlock(int frames, int offset)
{
    Bus& main = buses[0];
    float** s = main.routes;
    const int n = std::max(frames, 0);
    if (surround) {
        const int* table = kSurroundSlots[fixedLayout ? 0 : std::min(mainChannels, 8) - 2];
        // A layout without an LFE channel left that slot on its own buffer, which the host never
        // hears, so it is folded at a low gain.
        if (table[LFE] < 0)
            fold(s[L], s[R], s[LFE], 0.1f, n, offset);
        if (outputCount == 4)
            fold(s[L], s[R], s[C], 0.7071067f, n, offset);
    } else {
        // C is slot 4 and has no host channel in stereo. A gain of 0.7071 per side gives each
        // front half the power.
        if (main.channelsWritten > 3)
            fold(s[L], s[R], s[C], 0.7071067f, n, offset);
        if (main.channelsWritten > 5)
            fold(s[L], s[R], s[LFE], 0.1f, n, offset);
    }
    for (int k = 1; k < OutputBuses; ++k) {
        Bus& bus = buses[k];
        // Up to three channels cannot reach slot C, so there is nothing to fold.
        if (!bus.connected || bus.channelsWritten <= 3)
            continue;
        fold(bus.routes[L], bus.routes[R], bus.routes[C], 0.7071067f, n, offset);
        if (bus.channelsWritten == 8)
            fold(bus.routes[L], bus.routes[R], bus.routes[LFE], 0.1f, n, offset);
    }
}
