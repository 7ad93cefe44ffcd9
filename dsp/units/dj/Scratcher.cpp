#include "Scratcher.h"

#include "tables/UnitTables.h"

#include <cstdio>
#include <cstring>

namespace {

// Recorded hand movements: the first line is the point count, then one point a line (time in
// seconds, value, speed term for positions or 0.0 for the fader).
const char kPosition60[] = "22\n"
                           "0.0000, 0.0011, 0.0000\n"
                           "0.1575, 0.1383, 0.0074\n"
                           "0.3256, 0.2218, 0.0454\n"
                           "0.4116, 0.0375,-0.0612\n"
                           "0.4976, 0.0513, 0.0128\n"
                           "0.5835, 0.1374, 0.0801\n"
                           "0.6695, 0.2326, 0.0886\n"
                           "0.7555, 0.2667, 0.0317\n"
                           "0.8415, 0.2167,-0.0465\n"
                           "0.9275, 0.1245,-0.0858\n"
                           "1.0134, 0.0647,-0.0557\n"
                           "1.0994, 0.0867, 0.0205\n"
                           "1.1854, 0.1769, 0.0839\n"
                           "1.2714, 0.2690, 0.0856\n"
                           "1.3573, 0.2950, 0.0243\n"
                           "1.4433, 0.2383,-0.0528\n"
                           "1.5293, 0.1460,-0.0859\n"
                           "1.6153, 0.0926,-0.0496\n"
                           "1.7013, 0.1228, 0.0281\n"
                           "1.7872, 0.2165, 0.0872\n"
                           "1.8732, 0.3047, 0.0821\n"
                           "1.9592, 0.0000,-0.1683";

const char kPosition62[] = "16\n"
                           "0.0000, 0.0000, 0.0000\n"
                           "0.2098, 0.2385, 0.0452\n"
                           "0.4195, 0.1815,-0.0218\n"
                           "0.6293, 0.0586,-0.0469\n"
                           "0.8391, 0.0867, 0.0107\n"
                           "1.0489, 0.2371, 0.0574\n"
                           "1.2586, 0.2825, 0.0173\n"
                           "1.4684, 0.1661,-0.0444\n"
                           "1.6782, 0.0941,-0.0274\n"
                           "1.8880, 0.2006, 0.0406\n"
                           "2.0977, 0.3295, 0.0492\n"
                           "2.3075, 0.2884,-0.0157\n"
                           "2.5173, 0.1611,-0.0485\n"
                           "2.7271, 0.1716, 0.0040\n"
                           "2.9368, 0.3198, 0.0565\n"
                           "3.1466, 0.0000,-0.1210";

const char kFader62[] = "43\n"
                        "0.0000, 1.0, 0.0\n"
                        "0.0860, 1.0, 0.0\n"
                        "0.1153, 0.0, 0.0\n"
                        "0.2066, 0.0, 0.0\n"
                        "0.2755, 1.0, 0.0\n"
                        "0.3443, 1.0, 0.0\n"
                        "0.4132, 0.0, 0.0\n"
                        "0.4821, 0.0, 0.0\n"
                        "0.5510, 1.0, 0.0\n"
                        "0.6198, 1.0, 0.0\n"
                        "0.6887, 0.0, 0.0\n"
                        "0.7576, 0.0, 0.0\n"
                        "0.8264, 1.0, 0.0\n"
                        "0.8953, 1.0, 0.0\n"
                        "0.9642, 0.0, 0.0\n"
                        "1.0330, 0.0, 0.0\n"
                        "1.1019, 1.0, 0.0\n"
                        "1.1708, 1.0, 0.0\n"
                        "1.2396, 0.0, 0.0\n"
                        "1.3085, 0.0, 0.0\n"
                        "1.3774, 1.0, 0.0\n"
                        "1.4463, 1.0, 0.0\n"
                        "1.5151, 0.0, 0.0\n"
                        "1.5840, 0.0, 0.0\n"
                        "1.6529, 1.0, 0.0\n"
                        "1.7217, 1.0, 0.0\n"
                        "1.7906, 0.0, 0.0\n"
                        "1.8595, 0.0, 0.0\n"
                        "1.9283, 1.0, 0.0\n"
                        "1.9972, 1.0, 0.0\n"
                        "2.0661, 0.0, 0.0\n"
                        "2.1349, 0.0, 0.0\n"
                        "2.2038, 1.0, 0.0\n"
                        "2.2727, 1.0, 0.0\n"
                        "2.3415, 0.0, 0.0\n"
                        "2.4104, 0.0, 0.0\n"
                        "2.4793, 1.0, 0.0\n"
                        "2.5482, 1.0, 0.0\n"
                        "2.6170, 0.0, 0.0\n"
                        "2.6859, 0.0, 0.0\n"
                        "2.7548, 1.0, 0.0\n"
                        "2.8236, 1.0, 0.0\n"
                        "2.8925, 0.0, 0.0";

const char kPosition64[] = "19\n"
                           "0.0000, 0.0000, 0.0000\n"
                           "0.1009, 0.2255, 0.0837\n"
                           "0.2018, 0.2118,-0.0109\n"
                           "0.3027, 0.1011,-0.0878\n"
                           "0.4036, 0.0308,-0.0558\n"
                           "0.5045, 0.0902, 0.0471\n"
                           "0.6054, 0.2149, 0.0989\n"
                           "0.7063, 0.2629, 0.0380\n"
                           "0.8072, 0.1832,-0.0632\n"
                           "0.9081, 0.0764,-0.0847\n"
                           "1.0091, 0.0752,-0.0010\n"
                           "1.1100, 0.1870, 0.0886\n"
                           "1.2109, 0.2852, 0.0778\n"
                           "1.3118, 0.2592,-0.0206\n"
                           "1.4127, 0.1459,-0.0898\n"
                           "1.5136, 0.0857,-0.0477\n"
                           "1.6145, 0.1560, 0.0557\n"
                           "1.7154, 0.2794, 0.0978\n"
                           "1.8163, 0.0000,-0.0912";

const char kFader64[] = "52\n"
                        "0.0000, 0.0, 0.0\n"
                        "0.0043, 1.0, 0.0\n"
                        "0.0712, 0.0, 0.0\n"
                        "0.1068, 0.8, 0.0\n"
                        "0.1425, 0.0, 0.0\n"
                        "0.1781, 0.9, 0.0\n"
                        "0.2137, 0.0, 0.0\n"
                        "0.2493, 1.0, 0.0\n"
                        "0.2849, 0.0, 0.0\n"
                        "0.3205, 0.7, 0.0\n"
                        "0.3561, 0.0, 0.0\n"
                        "0.3918, 0.8, 0.0\n"
                        "0.4274, 0.0, 0.0\n"
                        "0.4630, 0.9, 0.0\n"
                        "0.4986, 0.0, 0.0\n"
                        "0.5342, 1.0, 0.0\n"
                        "0.5698, 0.0, 0.0\n"
                        "0.6054, 0.7, 0.0\n"
                        "0.6410, 0.0, 0.0\n"
                        "0.6767, 0.8, 0.0\n"
                        "0.7123, 0.0, 0.0\n"
                        "0.7479, 0.9, 0.0\n"
                        "0.7835, 0.0, 0.0\n"
                        "0.8191, 1.0, 0.0\n"
                        "0.8547, 0.0, 0.0\n"
                        "0.8903, 0.7, 0.0\n"
                        "0.9260, 0.0, 0.0\n"
                        "0.9616, 0.8, 0.0\n"
                        "0.9972, 0.0, 0.0\n"
                        "1.0328, 0.9, 0.0\n"
                        "1.0684, 0.0, 0.0\n"
                        "1.1040, 1.0, 0.0\n"
                        "1.1396, 0.0, 0.0\n"
                        "1.1753, 0.7, 0.0\n"
                        "1.2109, 0.0, 0.0\n"
                        "1.2465, 0.8, 0.0\n"
                        "1.2821, 0.0, 0.0\n"
                        "1.3177, 0.9, 0.0\n"
                        "1.3533, 0.0, 0.0\n"
                        "1.3889, 1.0, 0.0\n"
                        "1.4245, 0.0, 0.0\n"
                        "1.4602, 0.7, 0.0\n"
                        "1.4958, 0.0, 0.0\n"
                        "1.5314, 0.8, 0.0\n"
                        "1.5670, 0.0, 0.0\n"
                        "1.6026, 0.9, 0.0\n"
                        "1.6382, 0.0, 0.0\n"
                        "1.6738, 1.0, 0.0\n"
                        "1.7095, 0.0, 0.0\n"
                        "1.7451, 0.7, 0.0\n"
                        "1.7807, 0.0, 0.0\n"
                        "1.8163, 0.9, 0.0";

class PointRows
{
public:
    PointRows()
    {
        static const char* const kNameFormats[3] = {"Pos_%.3d", "Fade%.3d", "Name%.3d"};
        const wzUnitTable& table = UnitTables::Scratcher;
        for (int b = 0; b < Scratcher::PointRows; ++b) {
            std::snprintf(m_names[b], NameSize, kNameFormats[b % 3], b / 3);
            m_rows[b] = *table.row(Scratcher::FirstPointRow + b % 3);
            m_rows[b].index = Scratcher::FirstPointRow + b;
            m_rows[b].name = m_names[b];
        }
    }

    const wzParameterDescription* row(int b) const { return &m_rows[b]; }

private:
    static constexpr int NameSize = 8; // "Name127" and its terminator
    wzParameterDescription m_rows[Scratcher::PointRows];
    char m_names[Scratcher::PointRows][NameSize];
};

const PointRows& pointRows()
{
    static const PointRows rows;
    return rows;
}

} // namespace

Scratcher::Scratcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    // Indices from 5 on start at 0, as their template rows give.
    initParameters(UnitTables::Scratcher.rows, FirstPointRow, PublicCount, ParameterCount);
    loadDefaultPatterns();
}

void Scratcher::loadDefaultPatterns()
{
    // The first fader stays open over the whole movement.
    char openFader[64];
    const int openLength =
        std::snprintf(openFader, sizeof openFader, "2\n0.0000, 1.0, 0.0\n1.9592, 1.0, 0.0");
    struct Pattern
    {
        int note;
        const char* position;
        int positionLength;
        const char* fader;
        int faderLength;
        const char* name;
    };
    const Pattern patterns[] = {
        {60, kPosition60, int(sizeof kPosition60) - 1, openFader, openLength, "Scratch 1"},
        {62, kPosition62, int(sizeof kPosition62) - 1, kFader62, int(sizeof kFader62) - 1, "Scratch 2"},
        {64, kPosition64, int(sizeof kPosition64) - 1, kFader64, int(sizeof kFader64) - 1, "Scratch 1"},
    };
    for (const Pattern& p : patterns) {
        setChunk(chunkId(p.note, 0), p.position, p.positionLength);
        setChunk(chunkId(p.note, 1), p.fader, p.faderLength);
        setChunk(chunkId(p.note, 2), p.name, int(std::strlen(p.name)) + 1);
    }
}

bool Scratcher::setChunk(uint32_t id, const void* data, int size)
{
    if (id < uint32_t(FirstPointRow) || id >= uint32_t(ParameterCount))
        return wzDSP::setChunk(id, data, size);
    if (size < 0 || (size > 0 && !data))
        return false;
    m_chunks[id - FirstPointRow].assign(static_cast<const char*>(data), size_t(size));
    return true;
}

const void* Scratcher::getChunk(uint32_t id, int& size)
{
    if (id < uint32_t(FirstPointRow) || id >= uint32_t(ParameterCount))
        return wzDSP::getChunk(id, size);
    const std::string& chunk = m_chunks[id - FirstPointRow];
    size = int(chunk.size());
    return chunk.empty() ? nullptr : chunk.data();
}

const wzParameterDescription* Scratcher::parameterInfo(int index)
{
    if (index >= FirstPointRow && index < ParameterCount)
        return pointRows().row(index - FirstPointRow);
    return wzDSP::parameterInfo(index);
}
