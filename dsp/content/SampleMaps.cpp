/*
 * Builds key and velocity maps from SFZ text and from binary Halion files, turning zones into
 * entries that hold a loaded sample with its pitch, gain and ranges. Both constructors do the
 * whole job: they walk the file once, resolve sample names against the map's own folder, load
 * through the cache and pass finished entries to insertEntry. A zone whose sample doesn't load
 * leaves no entry, and the walk carries on. The text parser relies on the two number readers to
 * tell it how far to advance, while the binary one shares a process-wide hint about where samples
 * were last found.
 */
#include "dsp/content/SampleMaps.h"

#include "dsp/content/ContentLoading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// An empty path stops at its terminator: 0 is below 0x41, so path[1] is not read. Before a colon,
// any byte from 'A' up counts as a drive letter.
bool isAbsolute(const char* path)
{
    return path[0] == '/' || path[0] == '\\' || (uint8_t(path[0]) >= 0x41 && path[1] == ':');
}

// Counts the characters up to and including the last separator, so the prefix can be joined to a
// name as it is. C:\kits\a.sfz gives 8; a bare name or null gives 0.
int folderLength(const char* path)
{
    int n = 0;
    for (int i = 0; path && path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\')
            n = i + 1;
    return n;
}

uint8_t toByte(int v)
{
    return uint8_t(std::clamp(v, 0, 127));
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool isMapPath(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    // Setting bit 0x20 lowers ASCII letters and leaves '.' as it is, so ".SFZ" matches too.
    for (char& c : extension)
        c = char(c | 0x20);
    return extension == ".sfz" || extension == ".fxp";
}

// A loaded item that is a sample, else null (anything else is released).
X7ContentItem* loadSample(X7ContentCache* cache, const std::string& path)
{
    // A map never becomes an entry, and a map naming itself (or one naming it back) would
    // load without end.
    if (isMapPath(path))
        return nullptr;
    X7ContentItem* item = content::load(cache, path.c_str(), true, false);
    if (item && !item->isSample) {
        X7ContentItem::release(item);
        return nullptr;
    }
    return item;
}

} // namespace

// Reads an optional letter with its accidental, then an optional minus and digits, and stops at
// the first character that doesn't fit. Bb3 gives 3 * 12 + 12 + 10 = 58, and a plain -12 stays
// -12. A letter without digits counts as octave 0, so "c" gives 12. Unusable text gives 0 with 0
// characters used.
int x7ParseNoteNumber(int& out, const char* text, int length)
{
    // Semitones above C, indexed from 'a': A is 9, B is 11, C is 0.
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7};
    int i = 0;
    int semitone = 0;
    bool note = false;
    if (i < length) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G')) {
            note = true;
            semitone = semitones[(c | 0x20) - 'a'];
            ++i;
            if (i < length && text[i] == '#') {
                ++semitone;
                ++i;
            } else if (i < length && text[i] == 'b') {
                --semitone;
                ++i;
            }
        }
    }
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    long value = 0;
    int digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 9) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (negative)
        value = -value;
    out = note ? int(value) * 12 + 12 + semitone : int(value);
    return i;
}

int x7ParseFloat(float& out, const char* text, int length)
{
    int i = 0;
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    // A scale of 0 means no decimal point yet; after it, scale is the weight of the next digit.
    // For 12.5 the value reaches 12, then gains 5 * 0.1. A second point ends the number.
    double value = 0.0, scale = 0.0;
    bool any = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (scale == 0.0) {
                value = value * 10.0 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale *= 0.1;
            }
        } else if (c == '.' && scale == 0.0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    // A lone minus counts as no number too, but a lone point has been consumed and gives 0 with a
    // length of 1.
    if (!any && i <= (negative ? 1 : 0)) {
        out = 0.0f;
        return -1;
    }
    // Hundreds of digits overflow to infinity; both signs stay finite.
    out = float(std::min(value, 1e30)) * (negative ? -1.0f : 1.0f);
    return i;
}

// --- SFZ -------------------------------------------------------------------------------------

SampleMapSFZ::SampleMapSFZ(const char* path, const char* text, int64_t length, X7ContentCache* cache)
    : SampleMap(path)
{
    const int folder = folderLength(path);
    // Opcodes write through current, either to the group's defaults or to the open region. A
    // region becomes an entry when the next group or region header, or the end of the text, closes
    // it, because its opcodes may come in any order.
    Region group, region;
    Region* current = &region;
    const int n = int(std::min<int64_t>(length, INT32_MAX));
    int token = 0;
    for (int i = 0; i < n;) {
        const char c = text[i];
        // Blanks and control characters end a word; token marks where the next one starts.
        if (uint8_t(c) < 33) {
            token = ++i;
            continue;
        }
        // A slash outside a sample value skips the rest of the line. A tab doesn't end the skip,
        // other control characters do.
        if (c == '/') {
            while (i < n && !(uint8_t(text[i]) < 32 && text[i] != '\t'))
                ++i;
            continue;
        }
        if (c == '>') {
            const std::string header(text + token, size_t(i + 1 - token));
            if (header == "<group>") {
                addRegion(region, text, path, folder, cache);
                group = Region();
                // A blank region has no sample, so closing it again at the next header or at the
                // end adds nothing.
                region = Region();
                current = &group;
            } else if (header == "<region>") {
                addRegion(region, text, path, folder, cache);
                // Starts from the group's values, its sample included, which the region's own
                // opcodes then override.
                region = group;
                current = &region;
            }
            // Other headers leave current alone, so the opcodes after them go where the earlier
            // ones went.
            token = ++i;
            continue;
        }
        if (c != '=') {
            ++i;
            continue;
        }
        const std::string name(text + token, size_t(i + 1 - token));
        const int v = i + 1;
        const int rest = n - v;
        // Stays 0 for an opcode not listed below, so the scan goes on inside its value and drops
        // that text at the next blank.
        int used = 0;
        int number = 0;
        float real = 0.0f;
        auto intValue = [&]() {
            used = x7ParseNoteNumber(number, text + v, rest);
            return number;
        };
        auto floatValue = [&]() {
            // Without the clamp, the reader's -1 would put the scan back on the '='.
            used = std::max(0, x7ParseFloat(real, text + v, rest));
            return real;
        };
        if (name == "sample=") {
            int end = v;
            while (end < n && text[end] != '\t' && text[end] != '\n' && text[end] != '\r' && text[end] != 0)
                ++end;
            // In "sample=Grand Piano.wav lokey=60" the first '=' within the value belongs to
            // lokey, and walking back to the space before it leaves "Grand Piano.wav". If no space
            // precedes it, the '=' is part of the file name.
            const char* eq = static_cast<const char*>(std::memchr(text + v, '=', size_t(end - v)));
            if (eq) {
                // Names may hold spaces: the next opcode's name starts after the last one.
                int space = int(eq - text) - 1;
                while (space >= v && text[space] != ' ')
                    --space;
                if (space >= v)
                    end = space;
            }
            int last = end;
            while (last > v && text[last - 1] == ' ')
                --last;
            current->sampleStart = v;
            current->sampleLength = last - v;
            used = end - v;
        } else if (name == "lokey=") {
            current->lowKey = intValue();
        } else if (name == "hikey=") {
            current->highKey = intValue();
        } else if (name == "key=") {
            current->lowKey = current->highKey = current->keyCenter = intValue();
        } else if (name == "lovel=") {
            current->lowVelocity = intValue();
        } else if (name == "hivel=") {
            current->highVelocity = intValue();
        } else if (name == "pitch_keycenter=") {
            current->keyCenter = intValue();
        } else if (name == "transpose=") {
            current->transpose = intValue();
        } else if (name == "pitch_keytrack=") {
            current->keyTrack = floatValue();
        } else if (name == "tune=") {
            current->tune = floatValue();
        } else if (name == "volume=") {
            current->volume = floatValue();
        }
        i = v + used;
        token = i;
    }
    // The last region has no header after it to close it.
    addRegion(region, text, path, folder, cache);
}

// folder is the map's whole path; its first folderChars characters are the directory that relative
// names are joined to. A region without a sample name, or whose sample doesn't load, adds nothing.
void SampleMapSFZ::addRegion(const Region& r, const char* text, const char* folder, int folderChars,
                             X7ContentCache* cache)
{
    if (r.sampleStart < 0 || r.sampleLength <= 0)
        return;
    const std::string name(text + r.sampleStart, size_t(r.sampleLength));
    const std::string path =
        isAbsolute(name.c_str()) ? name : std::string(folder, size_t(folderChars)) + name;
    X7ContentItem* sample = loadSample(cache, path);
    if (!sample)
        return;
    auto* entry = new X7SampleMapEntry;
    // The entry takes over the loaded reference; the map's destructor releases it.
    entry->item = sample;
    // Key tracking of exactly 0 is stored as root key 0, the same value a fixed-pitch Halion zone
    // gets.
    entry->rootKey = r.keyTrack == 0.0f ? 0 : r.keyCenter;
    // In semitones, with tune in cents: transpose=-2 and tune=50 give -2 + 0.5 = -1.5.
    entry->tune = float(r.transpose) + r.tune / 100.0f;
    // Decibels become a linear factor: 0 gives 1, 20 gives 10 and -20 gives 0.1.
    entry->gain = float(std::pow(10.0, double(r.volume) * 0.05));
    // Clamping turns lokey=-1 into 0 and keeps both parts of insertEntry's sort key below 128.
    entry->lowKey = toByte(r.lowKey);
    entry->highKey = toByte(r.highKey);
    entry->lowVelocity = toByte(r.lowVelocity);
    entry->highVelocity = toByte(r.highVelocity);
    insertEntry(entry);
}

// --- Halion ----------------------------------------------------------------------------------

namespace {

// The candidate that found the last zone's file is tried first for the next one.
std::atomic<int> g_halionCandidate{0};

// Byte offsets of a zone's fields. Keys and velocities count from keyBase, the others from the
// byte after the stored file name. Of the first four, the bounds check tests just highVelocity, so
// it has to stay the largest of them.
struct ZoneLayout
{
    int lowKey, highKey, lowVelocity, highVelocity, fixedPitch, rootKey, octave, semitone, fine, level;
};
constexpr ZoneLayout SmallLayout{687, 691, 695, 699, 764, 715, 700, 772, 616, 584};
constexpr ZoneLayout LargeLayout{1157, 1161, 1165, 1169, 52, 39, 40, 44, 48, 0};

} // namespace

SampleMapHalion::SampleMapHalion(const char* path, const uint8_t* b, int64_t length, X7ContentCache* cache)
    : SampleMap(path)
{
    // The length is tested first because the tag and the size after it reach up to byte 67.
    if (!b || length < 68 || std::memcmp(b + 60, "HaPa", 4) != 0)
        return;
    const std::string prefix(path, size_t(folderLength(path)));
    // A chunk is a 4-byte tag, a 4-byte big-endian size and that many bytes. The size is unsigned
    // and widened to 64 bits, so each step moves at least 8 bytes forward, also when continue
    // skips a zone.
    for (int64_t at = 68 + int64_t(be32(b + 64)); at + 8 <= length && at < length - 1000;
         at += int64_t(be32(b + at + 4)) + 8) {
        if (std::memcmp(b + at, "HaSm", 4) != 0)
            continue;
        const uint8_t* zone = b + at;
        const int64_t zoneBytes = length - at;
        if (zoneBytes < 17)
            continue;
        const bool large = be32(zone + 8) > 4110;
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(zone + 16, 0, size_t(zoneBytes - 16)));
        if (!nul)
            continue;
        const std::string stored(reinterpret_cast<const char*>(zone + 16), size_t(nul - zone - 16));
        const int64_t p = (nul + 1) - b;
        const ZoneLayout& layout = large ? LargeLayout : SmallLayout;
        // Large zones place the key fields relative to the chunk's end, using the low 16 bits of
        // its size. With a size of 5000, keyBase is at + 8 + 5000 - 1312 = at + 3696, and the low
        // key lies at at + 4853.
        const int64_t keyBase = large ? at + 8 + ((int64_t(zone[6]) << 8) | zone[7]) - 1312 : p;
        // A zone whose fields lie outside the file is dropped.
        const int64_t lastField =
            std::max({p + layout.semitone + 4, p + layout.fixedPitch + 4, p + layout.octave + 4,
                      p + layout.fine + 4, p + layout.level + 8, p + layout.rootKey + 1});
        if (keyBase < 0 || keyBase + layout.highVelocity >= length || lastField > length)
            continue;

        // Runs of separators become one '/'; the last two components and the last one.
        std::string clean;
        for (char c : stored) {
            const bool separator = c == '/' || c == '\\';
            if (separator && !clean.empty() && clean.back() == '/')
                continue;
            clean += separator ? '/' : c;
        }
        const size_t lastSlash = clean.rfind('/');
        const std::string file = lastSlash == std::string::npos ? clean : clean.substr(lastSlash + 1);
        // Position 0 is ruled out first because lastSlash - 1 would wrap round and search the
        // whole name.
        const size_t folderSlash = lastSlash == std::string::npos || lastSlash == 0
                                       ? std::string::npos
                                       : clean.rfind('/', lastSlash - 1);
        std::string two = folderSlash == std::string::npos ? clean : clean.substr(folderSlash + 1);
        // A stored D:\Kits\Samples\Kick.wav leaves "Samples/Kick.wav" here, cut to "Kick.wav" so
        // that the candidate with "samples/" in front doesn't repeat the folder.
        if (two.compare(0, 8, "samples/") == 0 || two.compare(0, 8, "Samples/") == 0)
            two.erase(0, 8);
        const std::string candidates[4] = {prefix + two, prefix + "samples/" + two, prefix + file,
                                           prefix + "samples/" + file};
        X7ContentItem* sample = nullptr;
        const int startAt = g_halionCandidate.load();
        // Wraps round from the last hit: starting at 2 the order is 2, 3, 0, 1, so a wrong hint
        // still lets each candidate have its turn.
        for (int k = 0; k < 4 && !sample; ++k) {
            const int c = (startAt + k) % 4;
            sample = loadSample(cache, candidates[c]);
            if (sample)
                g_halionCandidate.store(c);
        }

        const int highVelocity = b[keyBase + layout.highVelocity];
        const uint32_t fixedPitch = be32(b + p + layout.fixedPitch);
        const int octave = int32_t(be32(b + p + layout.octave));
        const int semitone = int32_t(be32(b + p + layout.semitone));
        const uint32_t fineBits = be32(b + p + layout.fine);
        float fine;
        std::memcpy(&fine, &fineBits, 4);
        const uint64_t levelBits =
            uint64_t(be32(b + p + layout.level)) << 32 | be32(b + p + layout.level + 4);
        double level;
        std::memcpy(&level, &levelBits, 8);
        // Octave 5, semitone 0 and fine 0.5 mean no shift. Octave 6, semitone 2 and fine 0.75 give
        // 12 + 2 + 1.5 - 1 = 14.5 semitones.
        const double tune = double(octave - 5) * 12.0 + semitone + double(fine) * 2.0 - 1.0;
        // The negated comparison also turns away a NaN level. The sample may be loaded by now, so
        // it has to be released; release accepts null.
        if (highVelocity == 0 || !sample || !(level > 0) || !std::isfinite(level) || !std::isfinite(tune)) {
            X7ContentItem::release(sample);
            continue;
        }
        auto* entry = new X7SampleMapEntry;
        entry->item = sample;
        entry->rootKey = fixedPitch ? 0 : b[p + layout.rootKey];
        entry->tune = float(std::clamp(tune, -1000.0, 1000.0));
        entry->gain = float(std::min(level, 1e6));
        entry->lowKey = toByte(b[keyBase + layout.lowKey]);
        entry->highKey = toByte(b[keyBase + layout.highKey]);
        entry->lowVelocity = toByte(b[keyBase + layout.lowVelocity]);
        entry->highVelocity = toByte(highVelocity);
        insertEntry(entry);
    }
}
