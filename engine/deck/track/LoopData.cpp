/*
 * Keeps a fixed set of loop regions for a track and converts them to and from a little-endian byte
 * blob. A LoopData setter checks the index, returns early when nothing would change, then forwards
 * to the region, which emits its own signal before LoopData emits a general one.
 * loopDataToRecords() and deserialize() must agree byte for byte on the layout. LoopData owns the
 * regions, and deserialize() replaces the objects, so region pointers do not outlive it.
 */
#include "engine/deck/track/LoopData.h"

#include "core/util/LoggingCategories.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

// --- LoopRegion --------------------------------------------------------------------------------

void LoopRegion::setName(std::string newName)
{
    m_name = std::move(newName);
    emit nameChanged();
}

void LoopRegion::restore(std::string name, double in, double out, bool inSet, bool outSet,
                         const std::array<uint8_t, 4>& argb)
{
    // Every field is assigned before the first signal, so a slot reading the region sees the
    // complete new state. The lock is not part of the stored data; a restored region starts
    // unlocked.
    m_name = std::move(name);
    m_in = in;
    m_out = out;
    m_inSet = inSet;
    m_outSet = outSet;
    m_color = argb;
    m_locked = false;
    emit nameChanged();
    emit inPositionChanged();
    emit outPositionChanged();
    emit isFilledChanged();
}

void LoopRegion::setLoopIn(double loopInPosition)
{
    m_inSet = true;
    m_in = loopInPosition;
    emit inPositionChanged();
}

void LoopRegion::setLoopOut(double loopOutPosition)
{
    m_outSet = true;
    m_out = loopOutPosition;
    emit outPositionChanged();
}

void LoopRegion::unsetLoopIn()
{
    // -1.0 is the position of an unset end. It is a finite number, so a check for finite positions
    // alone does not detect an unset end.
    m_in = -1.0;
    m_inSet = false;
    emit isFilledChanged();
}

void LoopRegion::unsetLoopOut()
{
    m_out = -1.0;
    m_outSet = false;
    emit isFilledChanged();
}

void LoopRegion::setFilled(bool filled)
{
    // Changes the two flags only; the positions keep their values, unlike with unsetLoopIn() and
    // unsetLoopOut().
    m_inSet = filled;
    m_outSet = filled;
    emit isFilledChanged();
}

void LoopRegion::setColor(QColor color)
{
    // The byte order is alpha, red, green, blue, so opaque red becomes 255, 255, 0, 0.
    m_color = {{static_cast<uint8_t>(color.alpha()), static_cast<uint8_t>(color.red()),
                static_cast<uint8_t>(color.green()), static_cast<uint8_t>(color.blue())}};
    emit colorChanged();
}

bool LoopRegion::lock()
{
    // True is returned only to the call that takes the lock; a second call gets false and emits
    // nothing.
    if (m_locked)
        return false;
    m_locked = true;
    emit isLockedChanged();
    return true;
}

void LoopRegion::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    emit isLockedChanged();
}

// --- LoopData ----------------------------------------------------------------------------------

LoopData::LoopData()
{
    m_regions.reserve(RegionCount);
    // The regions are created once and their number stays fixed from here on, so an index that
    // passes the bounds check refers to an existing region.
    for (int i = 0; i < RegionCount; ++i)
        m_regions.push_back(new LoopRegion);
}

LoopData::~LoopData()
{
    for (LoopRegion* region : m_regions)
        delete region;
}

bool LoopData::boundsCheck(uint32_t loopRegionIndex, std::string where)
{
    // The sense is inverted: true means the index is out of range and has been logged. Callers
    // test it first in their condition, so that short-circuiting keeps m_regions[i] from being
    // evaluated with a bad index.
    if (loopRegionIndex < m_regions.size())
        return false;
    qCWarning(lcTrackDataLoopData).noquote()
        << QStringLiteral("LoopData::%1: loopRegionIndex exceeds _loopRegions size")
               .arg(QString::fromStdString(where));
    return true;
}

std::string LoopData::name(uint32_t i)
{
    return boundsCheck(i, "name") ? std::string() : m_regions[i]->name();
}

double LoopData::loopIn(uint32_t i)
{
    return boundsCheck(i, "loopIn") ? 0.0 : m_regions[i]->loopIn();
}

double LoopData::loopOut(uint32_t i)
{
    return boundsCheck(i, "loopOut") ? 0.0 : m_regions[i]->loopOut();
}

double LoopData::loopSize(uint32_t i)
{
    // The difference is not checked for order, so an out position before the in position gives a
    // negative size.
    if (boundsCheck(i, "loopSize") || !m_regions[i]->isFilled())
        return 0.0;
    return m_regions[i]->loopOut() - m_regions[i]->loopIn();
}

bool LoopData::isFilled(uint32_t i)
{
    return !boundsCheck(i, "isFilled") && m_regions[i]->isFilled();
}

bool LoopData::loopInSet(uint32_t i)
{
    return !boundsCheck(i, "loopInSet") && m_regions[i]->loopInSet();
}

bool LoopData::loopOutSet(uint32_t i)
{
    return !boundsCheck(i, "loopOutSet") && m_regions[i]->loopOutSet();
}

bool LoopData::inAndOutSane(uint32_t i)
{
    // Tests only that both positions are finite, neither their order nor whether they are set;
    // isValidLoopRegion() also requires a filled region.
    return !boundsCheck(i, "inAndOutSane") && std::isfinite(m_regions[i]->loopIn()) &&
           std::isfinite(m_regions[i]->loopOut());
}

QColor LoopData::color(uint32_t i)
{
    return boundsCheck(i, "color") ? QColor() : m_regions[i]->color();
}

LoopRegion* LoopData::loopRegion(uint i) const
{
    // A bad index gives null without a log entry. The region stays owned by LoopData and must not
    // be deleted by the caller.
    return i < m_regions.size() ? m_regions[i] : nullptr;
}

void LoopData::setName(uint32_t i, std::string loopName)
{
    if (boundsCheck(i, "setName") || m_regions[i]->name() == loopName)
        return;
    m_regions[i]->setName(std::move(loopName));
    emit nameChanged();
}

void LoopData::setLoopIn(uint32_t i, double positionInSamples)
{
    // The comparison is exact, so repeating the same position emits no signal. NaN never equals
    // itself and therefore always passes through.
    if (boundsCheck(i, "setLoopIn") || m_regions[i]->loopIn() == positionInSamples)
        return;
    m_regions[i]->setLoopIn(positionInSamples);
    emit changed();
}

void LoopData::setLoopOut(uint32_t i, double positionInSamples)
{
    if (boundsCheck(i, "setLoopOut") || m_regions[i]->loopOut() == positionInSamples)
        return;
    m_regions[i]->setLoopOut(positionInSamples);
    emit changed();
}

void LoopData::unsetLoopIn(uint32_t i)
{
    if (boundsCheck(i, "unsetLoopIn") || !m_regions[i]->loopInSet())
        return;
    m_regions[i]->unsetLoopIn();
    emit changed();
}

void LoopData::unsetLoopOut(uint32_t i)
{
    if (boundsCheck(i, "unsetLoopOut") || !m_regions[i]->loopOutSet())
        return;
    m_regions[i]->unsetLoopOut();
    emit changed();
}

void LoopData::setFilled(uint32_t i, bool filled)
{
    if (boundsCheck(i, "setFilled") || m_regions[i]->isFilled() == filled)
        return;
    m_regions[i]->setFilled(filled);
    emit changed();
}

void LoopData::setColor(uint32_t i, QColor color)
{
    if (boundsCheck(i, "setColor") || m_regions[i]->color() == color)
        return;
    m_regions[i]->setColor(color);
    emit colorChanged();
}

void LoopData::setLoopRegion(uint32_t i, double inSamplePos, double outSamplePos, bool filled)
{
    if (boundsCheck(i, "setLoopRegion"))
        return;
    LoopRegion* region = m_regions[i];
    if (region->loopIn() == inSamplePos && region->loopOut() == outSamplePos && region->isFilled() == filled)
        return;
    region->setLoopIn(inSamplePos);
    region->setLoopOut(outSamplePos);
    // Must come last, because setLoopIn() and setLoopOut() both turn their flag on. With 1000,
    // 5000 and false, the region keeps the two positions but ends with both flags off.
    region->setFilled(filled);
    emit changed();
}

void LoopData::removeLoopRegion(uint32_t i)
{
    if (boundsCheck(i, "removeLoopRegion") || !m_regions[i]->isFilled())
        return;
    LoopRegion* region = m_regions[i];
    // Unlocking comes first, so a removed region does not stay locked. The colour is left as it
    // was.
    region->unlock();
    region->setName(std::string());
    emit nameChanged();
    region->unsetLoopIn();
    region->unsetLoopOut();
    emit changed();
}

void LoopData::clearLoops()
{
    // Regions that are not filled are skipped by removeLoopRegion(), so signals come only from
    // those really removed.
    for (uint32_t i = 0; i < m_regions.size(); ++i)
        removeLoopRegion(i);
}

bool LoopData::isValidLoopRegion(uint32_t i)
{
    // Checks the index itself instead of using boundsCheck(), so probing an index past the end
    // logs no warning.
    if (i >= m_regions.size())
        return false;
    const LoopRegion* region = m_regions[i];
    return region->isFilled() && std::isfinite(region->loopIn()) && std::isfinite(region->loopOut());
}

bool LoopData::lockLoop(uint32_t i)
{
    if (boundsCheck(i, "lockLoop") || !m_regions[i]->lock())
        return false;
    emit changed();
    return true;
}

void LoopData::unlockLoop(uint32_t i)
{
    if (boundsCheck(i, "unlockLoop") || !m_regions[i]->isLocked())
        return;
    m_regions[i]->unlock();
    emit changed();
}

bool LoopData::isLoopLocked(uint32_t i)
{
    return !boundsCheck(i, "isLoopLocked") && m_regions[i]->isLocked();
}

void LoopData::resampleShiftLoopInSamples(double sampleRateFactor, double shiftInSamples)
{
    for (LoopRegion* region : m_regions) {
        if (!region->isFilled())
            continue;
        // Scales first, then shifts, with a single rounding. For factor 2 and shift 100, a loop
        // from 1000 to 5000 becomes 2100 to 10100: the length doubles and the shift cancels out of
        // it.
        region->setLoopIn(std::fma(region->loopIn(), sampleRateFactor, shiftInSamples));
        region->setLoopOut(std::fma(sampleRateFactor, region->loopOut(), shiftInSamples));
    }
}

// --- Loop blob ---------------------------------------------------------------------------------

namespace {

// Per region: length byte, name, two doubles, two flags, four colour bytes.
constexpr size_t FixedRegionBytes = 1 + 8 + 8 + 1 + 1 + 4;

template <class T> void appendLittleEndian(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

} // namespace

std::vector<uint8_t> loopDataToRecords(const LoopData& loopData)
{
    std::vector<uint8_t> out;
    // Covers the 8-byte count and 23 fixed bytes per region; names come on top and may make the
    // vector grow.
    out.reserve(8 + loopData.count() * FixedRegionBytes);
    appendLittleEndian<quint64>(out, loopData.count());
    for (uint i = 0; i < loopData.count(); ++i) {
        const LoopRegion* region = loopData.loopRegion(i);
        const std::string name = region->name();
        // The length has to fit one byte, so a 300-byte name is stored as its first 255 bytes. The
        // limit counts bytes, not characters.
        const size_t length = std::min<size_t>(name.size(), 255);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
        appendLittleEndian<double>(out, region->loopIn());
        appendLittleEndian<double>(out, region->loopOut());
        out.push_back(region->loopInSet() ? 1 : 0);
        out.push_back(region->loopOutSet() ? 1 : 0);
        out.insert(out.end(), region->colorBytes().begin(), region->colorBytes().end());
    }
    return out;
}

void LoopData::deserialize(const std::vector<uint8_t>& blob)
{
    // An empty blob leaves the present regions as they are and emits nothing.
    if (blob.empty())
        return;
    // The size is tested first so that the 8-byte count is never read past the end.
    if (blob.size() < 8 || qFromLittleEndian<quint64>(blob.data()) != static_cast<quint64>(RegionCount))
        throw std::length_error("Wrong number of loop regions in database");

    struct Parsed
    {
        std::string name;
        double in, out;
        bool inSet, outSet;
        std::array<uint8_t, 4> color;
    };
    // Parse all regions before touching any: a blob shorter than its regions is refused whole.
    std::array<Parsed, RegionCount> parsed;
    size_t at = 8;
    for (Parsed& p : parsed) {
        // Ensures that the length byte can be read. The check below then covers the name and the
        // 22 bytes after it, so at never passes the end and the unsigned subtraction cannot wrap.
        if (blob.size() - at < FixedRegionBytes)
            throw std::length_error("Loop data in database is too short");
        const size_t length = blob[at++];
        if (blob.size() - at < length + FixedRegionBytes - 1)
            throw std::length_error("Loop data in database is too short");
        p.name.assign(reinterpret_cast<const char*>(blob.data() + at), length);
        at += length;
        // Offsets count from the end of the name: in at 0, out at 8, the flags at 16 and 17, the
        // colour at 18 to 21. With a 5-byte name the whole region takes 28 bytes.
        p.in = qFromLittleEndian<double>(blob.data() + at);
        p.out = qFromLittleEndian<double>(blob.data() + at + 8);
        p.inSet = blob[at + 16] != 0;
        p.outSet = blob[at + 17] != 0;
        std::memcpy(p.color.data(), blob.data() + at + 18, 4);
        at += FixedRegionBytes - 1;
    }

    for (int i = 0; i < RegionCount; ++i) {
        const Parsed& p = parsed[static_cast<size_t>(i)];
        auto* region = new LoopRegion;
        // Restored before it enters m_regions, so its signals fire while nobody can yet have
        // connected to the new object.
        region->restore(p.name, p.in, p.out, p.inSet, p.outSet, p.color);
        LoopRegion* old = m_regions[static_cast<size_t>(i)];
        m_regions[static_cast<size_t>(i)] = region;
        // Deleted only after its slot holds the new region. Pointers obtained earlier from
        // loopRegion() are invalid from here on and must be fetched again.
        delete old;
    }
    emit changed();
}
