/*
 * Runs patches side by side: keeps them in a list, renders them in blocks, sends them MIDI and
 * passes global settings on. A patch enters m_active through addPatch, is marked by removePatch,
 * moved to m_retire by sweepPatchList and released by forwardToObserver. The node states drive
 * that path, and m_listChanged asks for the next sweep. Global values are stored twice, normalised
 * for the patches and converted for use here. loadPatch makes its patch the current one, which
 * setChunk can reach until addPatch or removePatch clears it.
 */
#include "dsp/patch/X7Instance.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const wzUnitTable& globals()
{
    return UnitTables::X7InstanceMaster;
}

float clamp01(float v)
{
    return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; // NaN gives 0
}

// Patch parameters the first five globals are passed on as.
int patchParameterOf(int global)
{
    // Global 3 has no patch parameter: the polyphony limit lives in the voice manager that the
    // patches share.
    switch (global) {
    case 0:
        return X7Patch::MasterVolume;
    case 1:
        return X7Patch::MasterFineTune;
    case 2:
        return X7Patch::MasterTranspose;
    case 4:
        return X7Patch::BypassAllFX;
    default:
        return -1;
    }
}

} // namespace

X7Instance::X7Instance(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_contentCache(new X7ContentCache(defaultPathHandler()))
{
    x7DebugPrintf(X7DebugLevel::Lifecycle, "instance %p", static_cast<void*>(this));
    x7DebugPrintf(X7DebugLevel::Lifecycle, "content %p", static_cast<void*>(m_contentCache));
    std::fill(std::begin(m_settings), std::end(m_settings), 0.0f);
    std::fill(std::begin(m_normalised), std::end(m_normalised), 0.0f);
    setMaxCpuUsage(0.0f);
    // Going through the setter also sets the voice limit, the note naming and the CPU allowances.
    // No patch is listed yet, so nothing is forwarded.
    for (int i = 0; i < GlobalValueCount; ++i)
        setGlobalParameter(i, globals().rows[i].defaultValue);
}

X7Instance::~X7Instance()
{
    x7DebugPrintf(X7DebugLevel::Lifecycle, "~instance %p", static_cast<void*>(this));
    // The patches die with the instance: nothing else holds them once their nodes are gone.
    for (std::atomic<X7PatchNode*>* list : {&m_active, &m_retire}) {
        // Detaches the whole list in one step. Active patches and those still waiting for the
        // maintenance step are released alike.
        X7PatchNode* node = list->exchange(nullptr);
        while (node) {
            X7PatchNode* next = node->next;
            if (node->patch)
                node->patch->release();
            delete node;
            node = next;
        }
    }
    delete[] m_instanceText;
    delete m_contentCache;
}

void X7Instance::setChildParameterValue(wzDSP* child, int index, float value)
{
    if (child && index >= 0)
        child->setParameterValue(index, value);
}

// --- global parameters -------------------------------------------------------------------

const wzParameterDescription* X7Instance::globalParameterInfo(int index) const
{
    return globals().row(index);
}

// Clamps the value, stores it in both forms and then acts on the row. Patches receive the
// normalised value, while the caller gets the converted one. Rows 5 to 12 are just stored; an
// index outside the rows changes nothing and returns 0.
float X7Instance::setGlobalParameter(int index, float value)
{
    if (index < 0 || index >= GlobalValueCount)
        return 0.0f;
    value = clamp01(value);
    const wzParameterType* type = globals().rows[index].type;
    const float internal = type ? type->fromNormalized(value) : value;
    m_settings[index] = internal;
    m_normalised[index] = value;
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 4:
        setOnEveryPatch(patchParameterOf(index), value);
        break;
    case 3:
        // The setting is capped at the number of voices there are, and the limit in force is the
        // smaller of it and cpuAllowed. process works the limit out again for each block.
        m_voices.maximum = std::min(static_cast<int>(internal), X7VoiceManager::Voices);
        m_voices.currentLimit = std::min(m_voices.cpuAllowed, m_voices.maximum);
        break;
    case OctaveDisplayRow: {
        // Label 0 stays 0 and the others move up by 2, so label 1 becomes 3. A row without a type
        // counts as label 0.
        const int label = type ? type->toIndex(value) - type->indexOffset() : 0;
        wzParameterTypeNote::setNoteNaming(label == 0 ? 0 : label + 2);
        break;
    }
    case 14:
        setMaxCpuUsage(value);
        break;
    default:
        break;
    }
    return internal;
}

float X7Instance::getGlobalParameter(int index) const
{
    if (index < 0 || index >= GlobalValueCount)
        return 0.0f;
    const wzParameterType* type = globals().rows[index].type;
    // Row 3 reports the limit in force, not the stored setting, so the two differ when cpuAllowed
    // is the smaller.
    if (index == 3)
        return type->toNormalized(static_cast<float>(m_voices.currentLimit));
    // These rows go from the converted setting back through the type, so a type that rounds can
    // return a slightly different value from the one set.
    if (index >= 5 && index <= 12)
        return type->toNormalized(m_settings[index]);
    return m_normalised[index];
}

void X7Instance::setMasterParameterValue(int index, float value)
{
    setGlobalParameter(index, value);
}

float X7Instance::masterSetting(int index) const
{
    return index >= 0 && index < GlobalValueCount ? m_settings[index] : 0.0f;
}

void X7Instance::setMaxCpuUsage(float value)
{
    m_normalised[14] = clamp01(value);
    if (wzStreamInfo* stream = streamInfo()) {
        // The value spans 20 to 90 percent of one sample's duration in nanoseconds. At 0.5 and a
        // rate of 44100, usage is 55 and the two results are 12471 and 14739.
        const double usage = 20.0 + m_normalised[14] * 70.0;
        // The fallback keeps the division below from using a zero rate.
        const double rate = stream->sampleRate() > 0 ? stream->sampleRate() : 44100.0;
        m_cpuAllowance = static_cast<int64_t>(usage * 1e9 * 0.01 / rate);
        m_cpuHardAllowance = static_cast<int64_t>((usage + 10.0) * 1e9 * 0.01 / rate);
    }
    m_measuredTime = 0;
    m_largestBlock = 0;
}

// --- patches -----------------------------------------------------------------------------

X7Patch* X7Instance::createPatch()
{
    return new X7Patch(this, streamInfo(), &m_streamManager, &m_voices);
}

X7Patch* X7Instance::loadPatch(const char* data, int size)
{
    X7Patch* patch = createPatch();
    // Set before setState, so that setChunk can already route X7sr and X7sd to this patch while it
    // loads.
    m_currentPatch = patch;
    if (!patch->setState(data, size, false)) {
        m_currentPatch = nullptr;
        patch->release();
        return nullptr;
    }
    // The patch is not in the active list yet, so setOnEveryPatch has not reached it; the globals
    // and the solo state are brought up to date here.
    patch->setParameterValue(X7Patch::MasterVolume, m_normalised[0]);
    patch->setParameterValue(X7Patch::MasterFineTune, m_normalised[1]);
    patch->setParameterValue(X7Patch::MasterTranspose, m_normalised[2]);
    patch->setParameterValue(X7Patch::BypassAllFX, m_normalised[4]);
    patch->setParameterValue(X7Patch::SoloActive, m_soloActive ? 1.0f : 0.0f);
    return patch;
}

// Adds the node at the head. A failed exchange reloads head, so next is set again before each try.
// Whatever next held before is lost, so a node must be unlinked from its old list first.
void X7Instance::push(std::atomic<X7PatchNode*>& list, X7PatchNode* node)
{
    X7PatchNode* head = list.load(std::memory_order_acquire);
    do
        node->next = head;
    while (!list.compare_exchange_weak(head, node, std::memory_order_acq_rel, std::memory_order_acquire));
}

void X7Instance::addPatch(X7Patch* patch)
{
    if (!patch)
        return;
    patch->setStreamInfo(static_cast<wzStreamInfo*>(nullptr));
    m_currentPatch = nullptr;
    auto* node = new X7PatchNode;
    node->patch = patch;
    node->state = 0;
    // The node is complete before it is published, because the audio thread may walk over it at
    // once. The flag follows the push, so the sweep it triggers finds the node in state 0.
    push(m_active, node);
    m_listChanged.store(true, std::memory_order_release);
}

int X7Instance::removePatch(X7Patch* patch, bool immediately)
{
    m_currentPatch = nullptr;
    int result = 0;
    // Marks the first matching node and leaves the unlinking to the sweep. Removed immediately,
    // the patch is gone at the next sweep. Otherwise one sweep turns state 2 into 3, the patch
    // renders that block with Disabled set, and the following sweep takes it out. A node already
    // in state 3 is passed over, so the result is 0 if no other matches.
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next) {
        if (node->patch != patch || node->state == 3)
            continue;
        if (immediately) {
            node->state = 3;
        } else {
            node->state = 2;
            patch->setParameterValue(X7Patch::Disabled, 1.0f);
        }
        result = 1;
        break;
    }
    m_listChanged.store(true, std::memory_order_release);
    return result;
}

bool X7Instance::setPatchAt(int slot, X7Patch* patch)
{
    if (slot < 0)
        return false;
    // Gaps are filled with null: asking for slot 5 when there are 2 slots makes 6.
    if (slot >= patchSlotCount())
        m_patchSlots.resize(static_cast<std::size_t>(slot) + 1, nullptr);
    X7Patch* old = m_patchSlots[static_cast<std::size_t>(slot)];
    // Also covers null into an empty slot. Going on with the same patch would list it a second
    // time and then mark it for removal.
    if (old == patch)
        return true;
    if (patch) {
        // Copied before addPatch, so the new patch has these values before the audio thread can
        // render it.
        if (old)
            for (int index : {0, 1, 3, 4, 5, 20, 21, 76, 112})
                patch->setParameterValue(index, old->getParameterValue(index));
        addPatch(patch);
    }
    m_patchSlots[static_cast<std::size_t>(slot)] = patch;
    // The new patch is listed before the old one is marked, so the list holds at least one of them
    // throughout the change.
    if (old)
        removePatch(old, false);
    return true;
}

X7Patch* X7Instance::patchAt(int slot) const
{
    return slot >= 0 && slot < patchSlotCount() ? m_patchSlots[static_cast<std::size_t>(slot)] : nullptr;
}

int X7Instance::activePatchCount() const
{
    int n = 0;
    // Counts nodes in every state, so a removed patch is included until a sweep unlinks it.
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        ++n;
    return n;
}

int X7Instance::retiredPatchCount() const
{
    int n = 0;
    for (X7PatchNode* node = m_retire.load(std::memory_order_acquire); node; node = node->next)
        ++n;
    return n;
}

void X7Instance::sweepPatchList()
{
    // One pass at a time: the maintenance step's sweep skips while the audio thread sweeps.
    if (m_sweeping.test_and_set(std::memory_order_acquire))
        return;
    // Cleared before the walk, not after it: a change made during the pass sets the flag again and
    // gets a pass of its own.
    m_listChanged.store(false, std::memory_order_release);
    bool reevaluateSolo = false;
    bool stillRemoving = false;
    X7PatchNode* previous = nullptr;
    X7PatchNode* node = m_active.load(std::memory_order_acquire);
    while (node) {
        // Read now, because pushing the node onto the retire list overwrites its next pointer.
        X7PatchNode* next = node->next;
        // A new patch is told the tempo once, on the first sweep that meets it, before it counts
        // as playing.
        if (node->state == 0) {
            const bool playing = streamInfo() && streamInfo()->isPlaying();
            node->patch->tempoChanged(playing ? 108u : 104u);
            node->state = 1;
        } else if (node->state == 2) {
            node->state = 3;
            // Nothing else may change the list for a long time: without a further pass the
            // stopped patch would stay in the render list until then.
            stillRemoving = true;
        } else if (node->state == 3) {
            // Pushes only ever change the head, and this pass is the only remover.
            X7PatchNode* expected = node;
            // The exchange is tried when the node was the head at the start of the walk. If C was
            // pushed meanwhile in front of A and B, removing A fails here; the search from the new
            // head finds C, whose next is then set to B.
            if (previous || !m_active.compare_exchange_strong(expected, next, std::memory_order_acq_rel)) {
                if (!previous)
                    for (previous = m_active.load(std::memory_order_acquire); previous->next != node;)
                        previous = previous->next;
                previous->next = next;
            }
            // A soloed patch that leaves may have been the last one, in which case the others must
            // be heard again.
            if (node->patch->getParameterValue(X7Patch::Solo) >= 0.5f)
                reevaluateSolo = true;
            push(m_retire, node);
            node = next;
            continue;
        }
        previous = node;
        node = next;
    }
    if (stillRemoving)
        m_listChanged.store(true, std::memory_order_release);
    m_sweeping.clear(std::memory_order_release);
    // Runs after the walk, when the retired patches are off the active list and no longer count as
    // soloed.
    if (reevaluateSolo)
        evaluateSolo();
}

void X7Instance::forEachPatch(void (*f)(X7Patch*, void*), void* context)
{
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        if (node->patch)
            f(node->patch, context);
}

void X7Instance::setOnEveryPatch(int index, float value)
{
    // Lives on this stack frame, which is enough because forEachPatch makes its calls before it
    // returns.
    struct Set
    {
        int index;
        float value;
    } set{index, value};
    forEachPatch(
        [](X7Patch* p, void* c) {
            auto* s = static_cast<Set*>(c);
            p->setParameterValue(s->index, s->value);
        },
        &set);
}

void X7Instance::evaluateSolo()
{
    bool solo = false;
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        if (node->patch && node->patch->getParameterValue(X7Patch::Solo) >= 0.5f)
            solo = true;
    // Patches are told only when the answer changes; loadPatch gives the current state to patches
    // loaded later.
    if (solo == m_soloActive)
        return;
    m_soloActive = solo;
    setOnEveryPatch(X7Patch::SoloActive, solo ? 1.0f : 0.0f);
}

// --- chunks ------------------------------------------------------------------------------

bool X7Instance::setChunk(uint32_t id, const void* data, int size)
{
    // Ids 15 to 22 are the rows that follow the 15 value rows, one for each of the eight view
    // group names.
    if (id >= 15 && id <= 22) {
        std::string& name = m_viewGroupNames[id - 15];
        // Size counts the terminator, so an empty text has size 1 and clears the name. The strnlen
        // below stops at size when there is no terminator.
        if (!data || size < 2)
            name.clear();
        else
            name.assign(static_cast<const char*>(data),
                        strnlen(static_cast<const char*>(data), size_t(size)));
        return true;
    }
    if (id == x7Tag("X7in")) {
        X7XmlNode* root =
            data && size > 0 ? x7ParseDocument(static_cast<const char*>(data), size_t(size)) : nullptr;
        // Text that does not parse, or has another root, changes nothing, yet the chunk still
        // counts as handled.
        if (root && xmlNameEqualsNoCase(root->name, "X7Instance")) {
            for (const X7XmlNode* c = root->firstChild; c; c = c->next) {
                if (c->isAttribute || !c->name)
                    continue;
                const int row = globals().find(c->name);
                if (row < 0)
                    continue;
                // Value rows fall back to their default when the element has no value. Rows from
                // 15 on are names, and their row number is also their chunk id, so they go back
                // through this method with the terminator counted. Rows the document leaves out
                // keep their present value.
                if (row < GlobalValueCount) {
                    float v = globals().rows[row].defaultValue;
                    if (c->value)
                        x7ParseNumber(c->value, v);
                    setGlobalParameter(row, v);
                } else {
                    setChunk(static_cast<uint32_t>(row), c->value,
                             c->value ? static_cast<int>(std::strlen(c->value)) + 1 : 0);
                }
            }
        }
        delete root;
        return true;
    }
    if (id == x7Tag("X7so")) {
        evaluateSolo();
        return true;
    }
    if (id == x7Tag("auxo")) {
        struct Aux
        {
            int channel;
            const void* connect;
        };
        if (data && size >= static_cast<int>(sizeof(Aux))) {
            const auto* aux = static_cast<const Aux*>(data);
            if (aux->channel >= m_streamManager.mainChannels) {
                // Two channels share a bus, and bus 0 is left to the main channels. With 2 main
                // channels, channels 2 and 3 belong to bus 1, and 4 and 5 to bus 2.
                const int bus = 1 + (aux->channel - m_streamManager.mainChannels) / 2;
                if (bus < X7StreamManager::OutputBuses)
                    m_streamManager.buses[bus].connected = aux->connect != nullptr;
            }
        }
        return true;
    }
    if (id == x7Tag("X7sr") || id == x7Tag("X7sd"))
        return m_currentPatch && m_currentPatch->setChunk(id, data, size);
    return false;
}

const void* X7Instance::getChunk(uint32_t id, int& size)
{
    size = 0;
    if (id >= 15 && id <= 22) {
        const std::string& name = m_viewGroupNames[id - 15];
        if (name.empty())
            return nullptr;
        // Counts the terminator, as setChunk expects. The pointer belongs to the name and holds
        // until that name changes.
        size = static_cast<int>(name.size()) + 1;
        return name.c_str();
    }
    if (id == x7Tag("X7in")) {
        X7XmlNode root("X7Instance", nullptr, false);
        // The order must match global rows 0 to 3, since the loop uses one index for both the key
        // and the value. Values are written normalised, the form in which setChunk reads them.
        static const char* const kKeys[] = {"MasterVolume", "MasterFineTune", "MasterTranspose",
                                            "MaxPolyphony"};
        for (int i = 0; i < 4; ++i)
            X7XmlNode::addChildf(&root, kKeys[i], X7XmlNode::Append, "%.4f", double(getGlobalParameter(i)));
        X7XmlNode::addChildf(&root, "MaxCPUUsage", X7XmlNode::Append, "%.4f", double(m_normalised[14]));
        for (int g = 0; g < 8; ++g) {
            if (m_viewGroupNames[g].empty())
                continue;
            char key[32];
            std::snprintf(key, sizeof key, "ViewGroupName%d", g + 1);
            X7XmlNode::add(&root, key, m_viewGroupNames[g].c_str(), X7XmlNode::Append);
        }
        std::size_t length = 0;
        char* text = x7WriteXmlDocument(&root, length, "UTF-8");
        // The instance owns the text, so a returned pointer ends with the next X7in request or
        // with the instance.
        delete[] m_instanceText;
        m_instanceText = text;
        size = static_cast<int>(length);
        return m_instanceText;
    }
    return nullptr;
}

// --- render and maintenance --------------------------------------------------------------

bool X7Instance::setStreamInfo(wzStreamInfo* info)
{
    // Comes first, since the steps below read the stream back through streamInfo().
    wzDSP::setStreamInfo(info);
    if (wzStreamInfo* stream = streamInfo())
        m_streamManager.prepare(stream->blockSize(), stream->inputChannels(), stream->outputChannels());
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        node->patch->setStreamInfo(streamInfo());
    // The allowances depend on the sample rate, so they are worked out again from the stored
    // value.
    setMaxCpuUsage(m_normalised[14]);
    m_idleCount = 0;
    return true;
}

void X7Instance::tempoChanged(unsigned flags)
{
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        node->patch->tempoChanged(flags);
}

void X7Instance::forwardToParts()
{
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        node->patch->forwardToParts();
}

void X7Instance::process(float** inputs, float** outputs, int frames, int*, int offset)
{
    // CPU guard: nothing measures render time here, so it never fires.
    m_voices.cpuAllowed = X7VoiceManager::Voices;
    m_voices.currentLimit = std::min(m_voices.maximum, m_voices.cpuAllowed);
    // Sweeping before the render takes removed patches out of this block and gives new ones their
    // tempo before their first.
    if (m_listChanged.load(std::memory_order_acquire))
        sweepPatchList();
    // Blocks beyond the prepared size would run past every buffer.
    if (offset < 0 || frames < 0)
        return;
    // With a block size of 64 and offset 48, 32 frames are cut to 16. An offset beyond the block
    // leaves 0, which skips the patches but still runs beginBlock and endBlock.
    frames = std::min(frames, std::max(m_streamManager.blockSize - offset, 0));
    m_streamManager.beginBlock(outputs, frames, offset);
    m_streamManager.deviceInputs = inputs;
    m_streamManager.deviceInputCount = inputs ? m_streamManager.inputCount : 0;
    if (frames > 0) {
        for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next) {
            // Passed by pointer, so each patch gets a fresh copy and none sees what another wrote.
            int flags = 7;
            node->patch->process(m_streamManager.work, m_streamManager.work, frames, &flags, offset);
        }
    }
    afterRender(frames, offset);
    m_streamManager.endBlock(frames, offset);
    m_measuredTime = 0;
    m_largestBlock = std::max(m_largestBlock, frames);
    // Keeps the maintenance step from taking over the patch list while blocks are being rendered.
    m_idleCount = 0;
}

void X7Instance::forwardToObserver()
{
    // Comparing a counter lets several changes fold into one step: each channel keeps its latest
    // program, so two changes between steps give one programChange call.
    const int changes = m_programChanges.load(std::memory_order_acquire);
    if (changes != m_programChangesSeen) {
        m_programChangesSeen = changes;
        for (int c = 0; c < 16; ++c) {
            X7ProgramState& p = m_programs[c];
            if (p.pendingProgram < 0)
                continue;
            const int program = p.pendingProgram;
            const int bank = p.pendingBank;
            // Cleared before the hook runs, so a change that arrives during the call stays pending
            // for the next step.
            p.pendingProgram = -1;
            const bool unchanged = program == p.appliedProgram && bank == p.appliedBank;
            programChange(c, bank, program, unchanged);
            p.appliedBank = bank;
            p.appliedProgram = program;
        }
    }
    // Takes one node off the head. A failed exchange reloads retired, and an empty list ends the
    // loop.
    X7PatchNode* retired = m_retire.load(std::memory_order_acquire);
    while (retired && !m_retire.compare_exchange_weak(retired, retired->next, std::memory_order_acq_rel))
        ;
    if (retired) {
        retired->patch->release();
        delete retired;
    }
    // Reached on the 51st step in a row without a rendered block. The audio side is then taken to
    // be at rest, so pending list changes and parts are handled here.
    if (++m_idleCount > 50) {
        m_idleCount = 0;
        if (m_listChanged.load(std::memory_order_acquire))
            sweepPatchList();
        for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
            node->patch->commitPendingParts();
    }
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        node->patch->idle();
    m_contentCache->idle();
    wzDSP::forwardToObserver();
}

void X7Instance::afterRender(int, int) {}
void X7Instance::programChange(int, int, int, bool) {}
void X7Instance::systemModeChanged(int) {}

void X7Instance::setUnitParameter(wzDSP* unit, int index, float value)
{
    if (unit && index >= 0)
        unit->setParameterValue(index, value);
}

int X7Instance::midiEventOnBus(const uint8_t* bytes, int length, int bus, int flags)
{
    if (!bytes || length < 1)
        return 0;
    const int s = bytes[0];
    const int c = s & 0x0F;
    const int type = s & 0xF0;
    // Channel messages are refused when shorter than their kind.
    const int needed = type == 0xC0 || type == 0xD0 ? 2 : type >= 0x80 && type < 0xF0 ? 3 : 1;
    // A message must begin with its status byte; data bytes alone, as in running status, are
    // refused.
    if (s < 0x80 || length < needed)
        return 0;
    if (type == 0x90) {
        if (m_pendingNote < 0 && bytes[2] != 0 && (flags & 1)) {
            m_pendingNote = bytes[1] * 256 + bytes[2];
            if (m_captureNotes)
                return 1;
        }
    } else if (type == 0xB0 && (bytes[1] == 0 || bytes[1] == 32)) {
        // Controller 0 gives the upper seven bits and 32 the lower: 1 and then 2 make bank 130.
        // The bank waits for the next program change, and the patches do not see either message.
        X7ProgramState& p = m_programs[c];
        if (bytes[1] == 0)
            p.currentBank = (p.currentBank & 0x7f) | ((bytes[2] & 0x7f) << 7);
        else
            p.currentBank = (p.currentBank & ~0x7f) | (bytes[2] & 0x7f);
        return 1;
    } else if (type == 0xC0) {
        X7ProgramState& p = m_programs[c];
        // Copied now, so a bank select that follows does not alter the change already waiting.
        p.pendingBank = p.currentBank;
        p.pendingProgram = bytes[1] & 0x7f;
        // Raised last, so the maintenance step that sees the new count also sees the bank and
        // program.
        m_programChanges.fetch_add(1, std::memory_order_acq_rel);
        return 1;
    } else if (s == 0xF0) {
        // The universal General MIDI message. Of its last byte, 2 gives mode 0, 3 gives mode 2 and
        // any other value mode 1.
        if (length >= 5 && bytes[1] == 0x7E && bytes[2] == 0x7F && bytes[3] == 0x09) {
            const int m = bytes[4];
            systemModeChanged(m == 2 ? 0 : m == 3 ? 2 : 1);
            return 1;
        }
        // Universal device control: master volume, fine tuning and coarse tuning. The length check
        // covers bytes[6], and other kinds count as handled without effect.
        if (length >= 7 && bytes[1] == 0x7F && bytes[2] == 0x7F && bytes[3] == 0x04 && bytes[4] < 0x80 &&
            bytes[5] < 0x80 && bytes[6] < 0x80) {
            const int lsb = bytes[5];
            const int msb = bytes[6];
            switch (bytes[4]) {
            case 1:
                // The two data bytes form a 14-bit number, and the factor brings its maximum,
                // 16383, to 1.
                m_receivedVolume = (lsb + 128 * msb) * 6.103888e-5f;
                setGlobalParameter(0, m_receivedVolume);
                break;
            case 3:
                // Divided by 16384 so that the centre, msb 64 and lsb 0, gives exactly 0.5.
                m_receivedFine = (lsb + 128 * msb) / 16384.0f;
                setGlobalParameter(1, m_receivedFine);
                break;
            case 4:
                // Only the msb counts: 40 gives 0, 64 gives 0.5 and 88 gives 1, with values
                // outside that range clamped.
                m_receivedCoarse = clamp01((msb - 40) / 48.0f);
                setGlobalParameter(2, m_receivedCoarse);
                break;
            default:
                break;
            }
            return 1;
        }
    } else if (type == 0xF0) {
        // System messages from 0xF1 up end here and do not reach the patches.
        return 0;
    }
    // Patches get three bytes whatever the kind; channel pressure, for example, has its third set
    // to 0. Bytes beyond the needed length are not read.
    uint8_t message[3] = {bytes[0], needed > 1 ? bytes[1] : uint8_t(0), needed > 2 ? bytes[2] : uint8_t(0)};
    for (X7PatchNode* node = m_active.load(std::memory_order_acquire); node; node = node->next)
        if (node->patch && node->state != 3)
            node->patch->midiEventOnBus(message, bus, flags);
    return 1;
}
