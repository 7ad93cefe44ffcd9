/*
 * Implements the common part of a unit: parameter values, lookup by name, observer notification
 * and default answers to host calls. initParameters must run before parameters are usable: it
 * sizes the value array, stores the defaults and builds the name index, reading rows through the
 * virtual parameterInfo. Afterwards setParameterValue stores a value atomically and then tells the
 * observer, while the audio side reads the same array.
 */
#include "dsp/framework/wzDSP.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cstring>

wzDSP::wzDSP(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP_Parent(parent), m_parentDsp(parent), m_streamInfo(streamInfo)
{
    if (parent)
        parent->addChild(this);
}

wzDSP::~wzDSP()
{
    // The attribute list points into m_parameters, so it goes first. The observer is owned and is
    // swapped for null before its deletion, so observer() no longer returns it.
    m_attributes.clear();
    m_parameters.clear();
    m_values.reset();
    delete m_observer.exchange(nullptr);
    // The node part then leaves its parent and lets its children go.
}

void wzDSP::setTableFields(const wzParameterDescription* table, int rowCount, int publicCount, int totalCount)
{
    totalCount = std::max(totalCount, 0);
    // The array is replaced only when the total grows; old values are carried over and new slots
    // start at 0. Replacing it frees the old array, so no other thread may be reading values
    // meanwhile.
    if (!m_values || totalCount > m_totalCount) {
        auto values = std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(totalCount));
        for (int i = 0; i < totalCount; ++i)
            values[i].store(m_values && i < m_totalCount ? m_values[i].load(std::memory_order_relaxed) : 0.0f,
                            std::memory_order_relaxed);
        m_values = std::move(values);
    }
    m_descriptors = table;
    // Without a table there are no rows, and the base parameterInfo answers null for every index.
    m_rowCount = table ? std::min(std::max(rowCount, 0), totalCount) : 0;
    m_publicCount = std::min(std::max(publicCount, 0), totalCount);
    m_totalCount = totalCount;
}

void wzDSP::initParameters(const wzParameterDescription* table, int publicCount, int totalCount)
{
    // The table must hold totalCount rows here, because the base lookup relies on that count.
    initParameters(table, totalCount, publicCount, totalCount);
}

void wzDSP::initParameters(const wzParameterDescription* table, int rowCount, int publicCount, int totalCount)
{
    // The fields come first because parameterInfo depends on them. An override of parameterInfo is
    // reached only once the derived class's constructor is running, so a unit with computed rows
    // must not expect them earlier.
    setTableFields(table, rowCount, publicCount, totalCount);
    for (int i = 0; i < m_totalCount; ++i) {
        if (const wzParameterDescription* row = parameterInfo(i))
            m_values[i].store(row->defaultValue, std::memory_order_relaxed);
    }
    buildAttributes();
}

void wzDSP::buildAttributes()
{
    m_attributes.clear();
    m_parameters.clear();
    m_parameters.reserve(static_cast<std::size_t>(m_totalCount));
    std::vector<std::pair<std::string, int>> names;
    names.reserve(static_cast<std::size_t>(m_totalCount));
    for (int i = 0; i < m_totalCount; ++i) {
        const wzParameterDescription* row = parameterInfo(i);
        if (row && row->name) {
            names.emplace_back(row->name, static_cast<int>(m_parameters.size()));
            m_parameters.emplace_back(this, i);
        }
    }
    // A name given twice keeps the later row, as re-entering it into a map would.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_attributes.reserve(names.size());
    // Pointers are taken only now that m_parameters is complete, as its growth would move the
    // elements. For rows Gain (2), Mix (3) and Gain (5) the sorted order is Gain 2, Gain 5, Mix 3,
    // and Gain 2 is skipped. The comparison looks only ahead, so names already moved out are not
    // read again.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i + 1 < names.size() && names[i + 1].first == names[i].first)
            continue;
        m_attributes.emplace_back(std::move(names[i].first),
                                  &m_parameters[static_cast<std::size_t>(names[i].second)]);
    }
}

vey::INode::AttributeList wzDSP::attributes() const
{
    AttributeList list;
    list.reserve(m_attributes.size());
    for (const auto& entry : m_attributes)
        list.push_back(entry.second);
    return list;
}

vey::INode::IAttribute* wzDSP::attribute(const std::string& name) const
{
    // The binary search relies on the name order made by buildAttributes.
    auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name,
                               [](const auto& entry, const std::string& key) { return entry.first < key; });
    return it != m_attributes.end() && it->first == name ? it->second : nullptr;
}

bool wzDSP::hasAttribute(const std::string& name) const
{
    return attribute(name) != nullptr;
}

bool wzDSP::setChunk(uint32_t, const void*, int)
{
    return false;
}

const void* wzDSP::getChunk(uint32_t, int& size)
{
    size = 0;
    return nullptr;
}

void wzDSP::setChildParameterValue(veyPlugin::IDSPInterface* child, int index, float value)
{
    // A child that is not a wzDSP is ignored. The cast pointer selects the wzDSP overload, so this
    // does not call itself.
    if (auto* dsp = dynamic_cast<wzDSP*>(child))
        setChildParameterValue(dsp, index, value);
}

void wzDSP::setChildParameterValue(wzDSP*, int, float) {}

void wzDSP::release()
{
    // The observer is told while the unit is still whole. The unit must have been created with
    // new, and the caller must not touch it afterwards.
    if (wzObserver* o = observer())
        o->notify(this, 0, -1, 0.0f, 0, 0);
    delete this;
}

void wzDSP::setStreamInfo(veyPlugin::IStreamInfoInterface* info)
{
    setStreamInfo(dynamic_cast<wzStreamInfo*>(info));
}

bool wzDSP::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        m_streamInfo = info;
    return true;
}

void wzDSP::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // The request is consumed even if the checks below prevent clearing: flags 0x05 become 0x01.
    // Offset and frames count samples per channel, so offset 32 with 64 frames clears samples 32
    // to 95.
    if (!flags || !(*flags & ClearOutputs))
        return;
    *flags &= ~ClearOutputs;
    if (!outputs || !m_streamInfo || frames <= 0 || offset < 0)
        return;
    const int channels = std::min(m_streamInfo->outputChannels(), MaxClearedChannels);
    for (int c = 0; c < channels; ++c)
        if (outputs[c])
            std::memset(outputs[c] + offset, 0, sizeof(float) * static_cast<std::size_t>(frames));
}

void wzDSP::forwardToObserver()
{
    if (wzObserver* o = observer())
        o->deliverPending();
}

int wzDSP::findParameter(const char* name, int start)
{
    if (!name || m_totalCount < 1)
        return -1;
    auto matches = [&](int i) {
        const wzParameterDescription* row = parameterInfo(i);
        return row && row->name && std::strcmp(row->name, name) == 0;
    };
    // An unusable start means a search from 0. With 5 parameters and start 3 the order is 3, 4, 0,
    // 1, 2. For a repeated name this returns the first match in that order, whereas attribute
    // gives the last row.
    if (start < 0 || start >= m_totalCount)
        start = 0;
    for (int i = start; i < m_totalCount; ++i)
        if (matches(i))
            return i;
    for (int i = 0; i < start; ++i)
        if (matches(i))
            return i;
    return -1;
}

void wzDSP::setParameterValue(int index, float value)
{
    if (index < 0 || index >= m_totalCount)
        return;
    if (!(value >= 0.0f))
        value = 0.0f; // also NaN
    else if (value > 1.0f)
        value = 1.0f;
    // Stored before the notification, so an observer that reads the value back gets the new one.
    // The observer receives the limited value, 1 for an input of 1.5, on the calling thread and
    // even if nothing changed.
    m_values[index].store(value, std::memory_order_relaxed);
    if (wzObserver* o = observer())
        o->notify(this, 1, index, value, 0, 0);
}

float wzDSP::getParameterValue(int index) const
{
    if (index < 0 || index >= m_totalCount)
        return 0.0f;
    return m_values[index].load(std::memory_order_relaxed);
}

// Parameters for which parameterInfo gives no row keep their current value.
void wzDSP::resetToDefaults()
{
    for (int i = 0; i < m_totalCount; ++i)
        if (const wzParameterDescription* row = parameterInfo(i))
            m_values[i].store(row->defaultValue, std::memory_order_relaxed);
}

const wzParameterDescription* wzDSP::parameterInfo(int index)
{
    // The limit is the row count, not the total: with 8 rows and 10 parameters, indices 8 and 9
    // give null unless a unit overrides this.
    if (!m_descriptors || index < 0 || index >= m_rowCount)
        return nullptr;
    return &m_descriptors[index];
}

bool wzDSP::setObserver(wzObserver* observer)
{
    wzObserver* expected = nullptr;
    // Succeeds only while no observer is set; on false the caller still owns the one it passed.
    // The release half of the ordering pairs with the acquire in observer(), so a thread that sees
    // the pointer also sees the finished object.
    return m_observer.compare_exchange_strong(expected, observer, std::memory_order_acq_rel);
}
