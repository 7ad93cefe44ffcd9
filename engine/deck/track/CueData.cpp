/*
 * Keeps a track's cue points, announces edits by signal and converts the whole set to and from a
 * binary blob. The setters compare first and emit only on a change, so a listener that writes the
 * same value back ends there. deserialize reads the fields in the order in which serialize writes
 * them, so the two must be changed together. It emits no signal itself.
 */
#include "engine/deck/track/CueData.h"

#include <QDataStream>
#include <QDebug>

#include <stdexcept>

namespace {

QColor toColor(const std::array<uint8_t, 4>& argb)
{
    return QColor(argb[1], argb[2], argb[3], argb[0]);
}

bool indexInRange(uint32_t cueIndex, const char* where)
{
    if (cueIndex < static_cast<uint32_t>(CueData::QuickCueCount))
        return true;
    qWarning() << "CueData::" << where << ": quick cue index" << cueIndex << "out of range";
    return false;
}

} // namespace

CueData::CueData() : m_quickCues(QuickCueCount) {}

void CueData::setQuickCuePosition(uint32_t cueIndex, double position)
{
    QuickCue& cue = m_quickCues.at(cueIndex);
    // The tolerance is relative: near position 1000000 a difference below about 0.000001 counts as
    // no change, while a shift of a tenth of a sample is stored.
    if (qFuzzyCompare(cue.position, position))
        return;
    cue.position = position;
    emit changed();
}

void CueData::setQuickCueName(uint32_t cueIndex, const QByteArray& name)
{
    QuickCue& cue = m_quickCues.at(cueIndex);
    if (cue.name == name)
        return;
    cue.name = name;
    emit nameChanged();
}

void CueData::setQuickCueColor(uint32_t cueIndex, const QColor& color)
{
    QuickCue& cue = m_quickCues.at(cueIndex);
    if (toColor(cue.color) == color)
        return;
    cue.color = {{static_cast<uint8_t>(color.alpha()), static_cast<uint8_t>(color.red()),
                  static_cast<uint8_t>(color.green()), static_cast<uint8_t>(color.blue())}};
    emit colorChanged();
}

QByteArray CueData::serialize() const
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out << static_cast<qint64>(m_quickCues.size());
    for (const QuickCue& cue : m_quickCues) {
        const int length = std::min(cue.name.size(), 255);
        // The length is a single byte, which is why names are cut at 255 bytes. A length of 200 is
        // written as the bits of -56 and read back unsigned as 200.
        out << static_cast<qint8>(static_cast<uint8_t>(length));
        out.writeRawData(cue.name.constData(), length);
        out << cue.position;
        out.writeRawData(reinterpret_cast<const char*>(cue.color.data()), 4);
    }
    out << mainCuePosition << mainCueSetExplicitly << autoMainCuePosition;
    return blob;
}

void CueData::deserialize(const QByteArray& blob)
{
    QDataStream in(blob);
    qint64 count = 0;
    in >> count;
    // An empty blob ends here too, since a failed read leaves the count at 0.
    if (count != QuickCueCount)
        throw std::length_error("Wrong number of quick cues in database");

    // Read into a copy first: a blob that ends early must not leave half-filled records.
    std::vector<QuickCue> cues(QuickCueCount);
    for (QuickCue& cue : cues) {
        quint8 length = 0;
        in >> length;
        cue.name.resize(length);
        // A short raw read shows in its return value, so it is noted in the stream status for the
        // one check after the last field.
        if (length > 0 && in.readRawData(cue.name.data(), length) != length)
            in.setStatus(QDataStream::ReadPastEnd);
        in >> cue.position;
        if (in.readRawData(reinterpret_cast<char*>(cue.color.data()), 4) != 4)
            in.setStatus(QDataStream::ReadPastEnd);
    }
    double mainCue = -1.0;
    double autoMainCue = -1.0;
    bool explicitly = false;
    in >> mainCue >> explicitly >> autoMainCue;
    if (in.status() != QDataStream::Ok)
        throw std::length_error("Quick cue data in database is too short");

    // Everything has been read by now, so the object takes over the new state as a whole.
    m_quickCues = std::move(cues);
    mainCuePosition = mainCue;
    mainCueSetExplicitly = explicitly;
    autoMainCuePosition = autoMainCue;
}

double CueData::quickCuePosition(uint32_t cueIndex) const
{
    return indexInRange(cueIndex, "quickCuePosition") ? m_quickCues[cueIndex].position : -1.0;
}

QColor CueData::quickCueColor(uint32_t cueIndex) const
{
    return indexInRange(cueIndex, "quickCueColor") ? toColor(m_quickCues[cueIndex].color) : QColor();
}

bool CueData::exists(uint32_t cueIndex) const
{
    // Compared exactly with the -1.0 that marks an unset cue; another negative position counts as
    // set.
    return indexInRange(cueIndex, "exists") && m_quickCues[cueIndex].position != -1.0;
}
