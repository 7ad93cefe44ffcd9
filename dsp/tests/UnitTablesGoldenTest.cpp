// Every row of every built-in table against the transcription in data/unit_tables.tsv.

#include "dsp/tests/TableDump.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tabledump;

namespace {

// One transcribed row. The columns stay as text, since most are compared with the printed form of
// the table's row.
struct GoldenRow
{
    int index;
    // The shown column has a small notation of its own, which shownMatches reads.
    std::string name, label, type, defaultText, shown, flags, kind, help;
};

struct GoldenTable
{
    std::string name;
    int publicCount = 0;
    int totalCount = 0;
    std::vector<GoldenRow> rows;
};

// Empty fields between tabs are kept, but nothing is produced after a final tab: "a\t" gives one
// field. Rows read up to f[8], so their last column must not be empty.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t'))
        fields.push_back(field);
    return fields;
}

// {n} counts up from n per block, {A} runs through the letters.
std::string instantiate(const std::string& text, int block)
{
    // In block 2, "{1}" becomes 3 and "{A}" becomes C. Plain rows pass block 0, which leaves the
    // number as written.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            // Relies on every opened brace being closed on the same line.
            const std::size_t end = text.find('}', i);
            const std::string inner = text.substr(i + 1, end - i - 1);
            if (inner == "A")
                out += static_cast<char>('A' + block);
            else
                out += std::to_string(std::stoi(inner) + block);
            // Moves to the closing brace; the loop's own increment then steps past it.
            i = end;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The index comes from the caller, because f[0] is an absolute index in a plain row but an offset
// within the block in a template.
GoldenRow makeRow(const std::vector<std::string>& f, int index, int block)
{
    GoldenRow r;
    r.index = index;
    r.name = instantiate(f[1], block);
    r.label = instantiate(f[2], block);
    r.type = f[3];
    r.defaultText = f[4];
    r.shown = f[5];
    r.flags = f[6];
    r.kind = f[7];
    r.help = f[8];
    return r;
}

std::vector<GoldenTable> readGolden()
{
    // The directory is a string literal joined to the file name at compile time. If the file
    // cannot be opened the result is empty, which the test asserts against first.
    std::ifstream in(QM25_DSP_TEST_DATA_DIR "/unit_tables.tsv");
    std::vector<GoldenTable> tables;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto f = split(line);
        if (f[0] == "unit") {
            // Later lines attach to the last table, so a unit line has to come before its rows.
            tables.push_back({f[1], std::stoi(f[2]), std::stoi(f[3]), {}});
        } else if (f[0] == "block") {
            // A block stands for count copies of its templates, each copy length rows further on.
            // With start 10 and length 3, the template at offset 2 lands on 12, then 15, then 18.
            const int start = std::stoi(f[1]), count = std::stoi(f[2]), length = std::stoi(f[3]);
            std::vector<std::vector<std::string>> templates;
            // Reads on from the same stream, so the outer loop resumes after "end". Blank lines
            // and # lines are not skipped in here.
            while (std::getline(in, line) && line != "end")
                templates.push_back(split(line));
            for (int b = 0; b < count; ++b)
                for (const auto& t : templates)
                    tables.back().rows.push_back(
                        makeRow(t, start + b * length + std::stoi(t[0].substr(1)), b));
        } else {
            tables.back().rows.push_back(makeRow(f, std::stoi(f[0]), 0));
        }
    }
    // Sorts each table by index and keeps the last line given for an index, so a plain row written
    // after a block replaces the row the block generated there.
    for (auto& t : tables) {
        std::map<int, GoldenRow> byIndex;
        for (auto& r : t.rows)
            byIndex[r.index] = r;
        t.rows.clear();
        for (auto& e : byIndex)
            t.rows.push_back(e.second);
    }
    return tables;
}

std::string kindText(uint32_t kind)
{
    if (kind == wzParameterDescription::TextKind)
        return "text";
    if (kind == wzParameterDescription::ButtonKind)
        return "butn";
    return std::to_string(kind);
}

// "12.50" gives 2 and "4" gives 0; the count tells how finely a number was printed.
int decimalsOf(const std::string& n)
{
    const std::size_t dot = n.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(n.size() - dot - 1);
}

// Leading number and what follows it.
bool splitNumber(const std::string& s, double& value, int& decimals, std::string& rest)
{
    // strtod leaves end at the start when there is no number. The rest keeps its leading space:
    // "-48.0 dB" gives -48, one decimal and " dB".
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    if (end == s.c_str())
        return false;
    const std::string digits(s.c_str(), static_cast<std::size_t>(end - s.c_str()));
    decimals = decimalsOf(digits);
    rest = end;
    return true;
}

// Whether the text a type shows at x is the one the table notes. Numbers the table gives as
// approximate match to three significant digits; printed texts follow the zero-sign rule;
// a number exactly half way may round either way; a positive number may be noted without its
// plus sign.
bool shownMatches(const wzParameterType& type, float x, const std::string& shown, std::string& why)
{
    const std::string plain = text(type, x);
    const std::string withUnit = textWithUnit(type, x);
    // Filled in before any return, so each kind of mismatch can be reported.
    why = "shows \"" + withUnit + "\", value " + number(type.fromNormalized(x));
    if (shown == "-")
        return true;
    // A quoted note covers the value text alone, without the unit.
    if (shown.front() == '"')
        return plain == shown.substr(1, shown.size() - 2);
    if (shown == "on" || shown == "off")
        return plain == (shown == "on" ? "On" : "Off");
    if (shown.rfind("note ", 0) == 0)
        return type.toIndex(x) == std::stoi(shown.substr(5));
    const std::string approx = "≈ ";
    // The sign takes several bytes in the file, so the prefix is cut by its byte length rather
    // than by two characters.
    if (shown.rfind(approx, 0) == 0) {
        double v;
        int decimals;
        std::string unitText;
        if (!splitNumber(shown.substr(approx.size()), v, decimals, unitText))
            return false;
        const double a = type.fromNormalized(x);
        // Compares the value itself, not its text. Either half a unit of the last noted decimal or
        // 0.5 percent is enough: for 12.3 that is 0.05 or 0.0615.
        const bool close = std::fabs(a - v) <= 0.5001 * std::pow(10.0, -decimals) ||
                           std::fabs(a - v) <= 0.005 * std::fabs(v);
        // The note may leave the unit out, but a unit it does give must agree.
        if (!unitText.empty() && unitText != std::string(" ") + (type.unit() ? type.unit() : ""))
            return false;
        return close;
    }
    char expected[wzParameterType::TextSize];
    std::snprintf(expected, sizeof expected, "%s", shown.c_str());
    // Works in place on a writable buffer, so the note gets the same zero-sign treatment as the
    // printed texts.
    wzParameterType::removeZeroSign(expected);
    if (withUnit == expected || plain == expected)
        return true;
    if (withUnit[0] == '+' && (withUnit.substr(1) == expected || plain.substr(1) == expected))
        return true;
    double e, o;
    int de, dof;
    std::string re, ro;
    if (splitNumber(expected, e, de, re) && splitNumber(withUnit, o, dof, ro) && re == ro && de == dof) {
        // For 2.25 noted as 2.2 and shown as 2.3, the two differ by exactly one step of 0.1 and
        // the value lies on their midpoint, so both roundings are accepted. Further from the
        // midpoint it is a mismatch.
        const double step = std::pow(10.0, -de);
        const double tie = (e + o) / 2.0;
        return std::fabs(std::fabs(e - o) - step) < step * 1e-6 &&
               std::fabs(type.fromNormalized(x) - tie) <= 1e-6 * std::max(1.0, std::fabs(tie));
    }
    return false;
}

} // namespace

TEST(UnitTables, EveryRowMatchesTheTranscription)
{
    const auto golden = readGolden();
    ASSERT_FALSE(golden.empty());
    std::set<std::string> seen;
    int rows = 0;
    for (const GoldenTable& g : golden) {
        SCOPED_TRACE(g.name);
        const wzUnitTable* table = UnitTables::find(g.name.c_str());
        ASSERT_NE(table, nullptr);
        seen.insert(g.name);
        EXPECT_EQ(table->publicCount, g.publicCount);
        EXPECT_EQ(table->totalCount, g.totalCount);
        // Stops here on a mismatch, because the loop below indexes the table's rows by the
        // transcribed index.
        ASSERT_EQ(table->rowCount, static_cast<int>(g.rows.size()));
        std::set<std::string> names;
        for (const GoldenRow& e : g.rows) {
            const wzParameterDescription& row = table->rows[e.index];
            SCOPED_TRACE(e.name);
            ++rows;
            EXPECT_EQ(row.index, e.index);
            EXPECT_EQ(row.name, e.name);
            EXPECT_TRUE(names.insert(row.name).second) << "names never repeat within a table";
            EXPECT_EQ(quoted(row.label), e.label);
            EXPECT_EQ(describe(row.type), e.type);
            // Exact equality works because the noted text goes through the same conversion to
            // float.
            EXPECT_EQ(row.defaultValue, std::strtof(e.defaultText.c_str(), nullptr));
            EXPECT_EQ(std::to_string(row.flags), e.flags);
            EXPECT_EQ(kindText(row.kind), e.kind);
            EXPECT_EQ(quoted(row.help), e.help);
            if (row.type) {
                std::string why;
                EXPECT_TRUE(shownMatches(*row.type, row.defaultValue, e.shown, why))
                    << e.shown << ": " << why;
            } else {
                EXPECT_EQ(e.shown, "-");
            }
        }
    }
    // Keeps a data file that was cut short from passing on the few rows it still has.
    EXPECT_GT(rows, 4000);
    // Every table the units know is transcribed, apart from the plain part's empty one.
    for (int i = 0; i < UnitTables::count(); ++i) {
        const wzUnitTable* t = UnitTables::at(i);
        // The reverse direction: a table added to the program but absent from the data fails here.
        if (t->rowCount > 0) {
            EXPECT_TRUE(seen.count(t->name)) << t->name;
        }
    }
    EXPECT_EQ(UnitTables::find("X7Part")->totalCount, 0);
    EXPECT_EQ(UnitTables::find("NoSuchUnit"), nullptr);
    EXPECT_EQ(UnitTables::find(nullptr), nullptr);
    EXPECT_EQ(UnitTables::at(-1), nullptr);
}

TEST(UnitTables, LookUpByNameAndIndex)
{
    const wzUnitTable& compressor = UnitTables::Compressor;
    // Names match exactly, case included, and a miss gives -1. The table has 12 rows, so 11 is the
    // last one.
    EXPECT_EQ(compressor.find("Ratio"), 3);
    EXPECT_EQ(compressor.find("AdaptRate"), 11);
    EXPECT_EQ(compressor.find("ratio"), -1);
    EXPECT_EQ(compressor.find(nullptr), -1);
    EXPECT_EQ(compressor.row(11)->name, std::string("AdaptRate"));
    EXPECT_EQ(compressor.row(12), nullptr);
    EXPECT_EQ(compressor.row(-1), nullptr);
    EXPECT_EQ(UnitTables::DrumModule.find("P_LastPreset"), 1540);
    EXPECT_EQ(UnitTables::DrumModule.find("P2_Dummy4"), 1300);
}
