/*
 * Turns a parameter type into one line of text: a tag for its class, then the limits, format, unit
 * or names that set it apart. The describing function tries one dynamic cast after another and the
 * first match wins, so the order of the branches is part of the result. Small helpers keep numbers
 * and strings in one notation throughout. Two further functions let the type itself print a given
 * value. Nothing is kept between calls.
 */
#include "dsp/tests/TableDump.h"

#include <dsp/types/UnitParameterTypes.h>

#include <cstdio>

namespace tabledump {

// A null pointer becomes a bare - while an empty string becomes a pair of quotes, so the two stay
// distinguishable. Quotes and backslashes inside the text get a backslash in front: a"b is written
// "a\"b".
std::string quoted(const char* text)
{
    if (!text)
        return "-";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + '"';
}

// Seven significant digits hide the float's binary remainder: 0.1f prints as 0.1. Large values
// switch to an exponent, so 16777216 prints as 1.677722e+07, well within the buffer.
std::string number(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    return buffer;
}

namespace {

// Minimum and maximum separated by a space; usable only in branches whose type derives from the
// float type.
std::string range(const wzParameterTypeFloat& t)
{
    return number(t.minimum()) + " " + number(t.maximum());
}

std::string formatAndUnit(const wzParameterType& t)
{
    return quoted(t.format()) + " " + quoted(t.unit());
}

// Gives null when the object is not a T. It also matches classes derived from T, which is why the
// order of the tests matters.
template <typename T> const T* as(const wzParameterType* type)
{
    return dynamic_cast<const T*>(type);
}

} // namespace

// A new subclass needs its branch above that of its base, or it is reported under the base's tag.
// A null type gives "none", distinct from the "unknown" of a type that no branch matches.
std::string describe(const wzParameterType* type)
{
    if (!type)
        return "none";
    // Subclasses before their bases.
    if (auto* t = as<X7EnvelopeTimeSync>(type))
        return "X7EnvelopeTimeSync " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<X7EnvelopeTime>(type))
        return "X7EnvelopeTime " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeW5RevT>(type))
        return "W5RevT " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeW2RevT>(type))
        return "W2RevT " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeRatioDyn3>(type))
        return "RatioDyn3 " + range(*t) + " " + quoted(t->format());
    if (auto* t = as<wzParameterTypeCompressorRatio>(type))
        return "CompressorRatio " + range(*t) + " " + quoted(t->format());
    if (auto* t = as<wzParameterTypeDelayTime>(type))
        return "DelayTime " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<ParameterInfoDelayTime>(type))
        return "ParameterInfoDelayTime " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeFbkDel>(type))
        return "FbkDel " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeWidthAllpass>(type))
        return "WidthAllpass " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeWarpedExp>(type))
        return "WarpedExp " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<ModMatrixRow::wzParameterTypeExpInf>(type))
        return "ExpInf " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeExp>(type))
        return "Exp " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeLin_dB>(type))
        return "Lin_dB " + range(*t);
    if (auto* t = as<wzParameterTypedB>(type))
        return "dB " + range(*t);
    // The tag alone is printed, so the cast result is needed only as a yes or no.
    if (as<wzParameterTypePercent>(type))
        return "Percent";
    if (auto* t = as<wzParameterTypeBiPercent>(type))
        return "BiPercent " + quoted(t->format());
    if (auto* t = as<wzParameterTypeCutBoost>(type))
        return "CutBoost " + number(t->maximum());
    if (as<wzParameterTypePan>(type))
        return "Pan";
    if (auto* t = as<wzParameterTypeLfoRate>(type))
        return "LfoRate " + range(*t) + " " + quoted(t->unit());
    if (auto* t = as<wzParameterTypeSec>(type))
        return "Sec " + range(*t);
    if (auto* t = as<wzParameterTypePower>(type))
        return "Power " + range(*t) + " " + number(t->exponent()) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeBiSquared>(type))
        return "BiSquared " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeSquared>(type))
        return "Squared " + range(*t) + " " + formatAndUnit(*t);
    if (auto* t = as<wzParameterTypeDelay>(type))
        return "Delay " + range(*t);
    if (auto* t = as<wzParameterTypeLoHiBal>(type))
        return "LoHiBal " + range(*t);
    if (auto* t = as<wzParameterTypeVowel>(type))
        return "Vowel " + range(*t);
    if (auto* t = as<wzParameterTypeQ>(type))
        return "Q " + range(*t) + " " + quoted(t->format());
    if (auto* t = as<wzParameterTypeVacuumWave>(type))
        return "VacuumWave " + range(*t) + " " + quoted(t->format());
    if (auto* t = as<wzParameterTypeDelayRatio>(type))
        return "DelayRatio " + range(*t) + " " + quoted(t->format());
    if (auto* t = as<wzParameterTypeModSourceMix>(type))
        return "ModSourceMix " + range(*t) + " " + quoted(t->format());
    if (auto* t = as<wzParameterTypeMacroKnobDisplay>(type))
        return "MacroKnobDisplay " + range(*t);
    if (auto* t = as<wzParameterAttack>(type))
        return "Attack " + range(*t);
    if (auto* t = as<wzParameterPUMix>(type))
        return "PUMix " + range(*t);
    // Catches the float types without a branch of their own. Moved further up, it would swallow
    // the more specific ones.
    if (auto* t = as<wzParameterTypeFloat>(type))
        return "Float " + range(*t) + " " + formatAndUnit(*t);
    // The names are joined with | and quoted as a whole: A, B and C give List "A|B|C", and a count
    // of zero gives an empty pair of quotes.
    if (auto* t = as<wzParameterTypeString>(type)) {
        int count = 0;
        const char* const* names = t->valueNames(count);
        std::string joined;
        for (int i = 0; i < count; ++i)
            joined += (i ? "|" : "") + std::string(names[i]);
        return "List " + quoted(joined.c_str());
    }
    if (as<wzParameterTypeOnOff>(type))
        return "OnOff";
    if (auto* t = as<wzParameterTypeOff123>(type))
        return "Off123 " + std::to_string(t->steps()) + " " + quoted(t->format());
    // The upper end is the offset plus the steps, so an offset of -12 with 24 steps prints -12 12.
    if (auto* t = as<wzParameterTypeNote>(type))
        return "Note " + std::to_string(t->indexOffset()) + " " +
               std::to_string(t->indexOffset() + t->steps());
    if (auto* t = as<wzParameterTypeInt>(type))
        return "Int " + std::to_string(t->indexOffset()) + " " +
               std::to_string(t->indexOffset() + t->steps()) + " " + formatAndUnit(*t) + " " +
               std::to_string(t->coarseStep());
    return "unknown";
}

// toText() is given no length, so the buffer must have the TextSize that the type class declares.
std::string text(const wzParameterType& type, float x)
{
    char buffer[wzParameterType::TextSize];
    type.toText(buffer, x);
    return buffer;
}

// Trailing spaces are cut so that padding after the value or unit does not show up in the result.
// Spaces inside the text stay, and a text of spaces alone becomes empty.
std::string textWithUnit(const wzParameterType& type, float x)
{
    char buffer[wzParameterType::TextSize];
    type.toTextWithUnit(buffer, x);
    std::string s = buffer;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace tabledump
