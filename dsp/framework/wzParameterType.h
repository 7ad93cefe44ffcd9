#pragma once

#include <atomic>

// What a unit parameter's normalised value (0..1) means: the shown value, its text and unit,
// text entry, the integer index of stepped kinds and knob steps. Type objects are built before
// main by the unit table files, shared by every row that uses them and never change afterwards
// (apart from the flag), so every operation may run on any thread. Text operations write into
// a caller buffer of at least wzParameterType::TextSize bytes and never allocate.
class wzParameterType
{
public:
    // Room for the longest text any type writes, terminator included; longer texts are cut.
    static constexpr int TextSize = 64;

    wzParameterType() = default;
    virtual ~wzParameterType();

    wzParameterType(const wzParameterType&) = delete;
    wzParameterType& operator=(const wzParameterType&) = delete;

    // The value text without unit.
    virtual void toText(char* buffer, float x) const = 0;
    virtual void unitText(char* buffer, float x) const;
    // The value text, one space, the unit text (the space also when the unit is empty).
    virtual void toTextWithUnit(char* buffer, float x) const;
    virtual int toIndex(float x) const;
    // toIndex of the family, without the virtual call: for lookups that switch on a list or
    // an on/off row many times per block. No type of the family has a toIndex of its own.
    int stepIndex(float x) const
    {
        float product = static_cast<float>(m_steps) * x;
        if (!(product == product))
            product = 0.0f;
        // Out-of-range values from outside must not reach the integer conversion.
        const double rounded = static_cast<double>(product) + 0.5;
        const int steps = m_steps > 0 ? m_steps : 0;
        const int index = rounded >= static_cast<double>(steps) ? steps
                          : rounded > 0.0                       ? static_cast<int>(rounded)
                                                                : 0;
        return m_indexOffset + (m_steps < index ? m_steps : index);
    }
    virtual float fromIndex(int index) const;
    // Typed text to a normalised value; text that does not parse gives the family's fallback.
    virtual float fromText(const char* text, float current) const;
    // The shown value.
    virtual float fromNormalized(float x) const;
    // mode 2 steps coarsely, any other mode finely.
    virtual float increment(int count, int mode, float current) const;
    virtual int steps() const { return m_steps; }
    virtual int indexOffset() const { return m_indexOffset; }
    virtual const char* const* valueNames(int& count) const;
    virtual bool flag() const { return m_flag.load(std::memory_order_relaxed); }
    virtual void setFlag(bool flag) { m_flag.store(flag, std::memory_order_relaxed); }
    virtual float normalizedMinimum() const { return 0.0f; }
    virtual float normalizedMaximum() const { return 1.0f; }
    // The format and unit as the type was built with them.
    virtual const char* format() const { return m_format; }
    virtual const char* unit() const { return m_unit; }
    // The normalised value of a shown value, for callers that keep shown values (the patch
    // instance's master settings). Families without an inverse answer 0.
    virtual float toNormalized(float value) const;

    // Removes the sign of a printed zero: "+0.0" becomes "0.0", "-0" becomes "0".
    static void removeZeroSign(char* text);

protected:
    // The format used for printing: the given one when its single conversion fits the value
    // kind, else "%d" or "%f" (a format travels with outside data and must never read an
    // argument it was not given). A format without any conversion prints as it is.
    enum class FormatKind
    {
        Integer,
        Real
    };
    static const char* checkedFormat(const char* format, FormatKind kind);

    const char* m_format = nullptr;
    const char* m_unit = nullptr;
    int m_indexOffset = 0;
    int m_steps = 0;
    std::atomic<bool> m_flag{true};
};

// Linear values minimum..maximum (the minimum may lie above the maximum).
class wzParameterTypeFloat : public wzParameterType
{
public:
    wzParameterTypeFloat(const char* format, const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;

    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }

protected:
    // Prints value with the checked format, removing a zero's sign when the range is signed.
    void printValue(char* buffer, float value) const;
    // The continuous family's text entry up to the clamped shown value; false when the range
    // is empty (the result is then 0).
    bool parseClamped(const char* text, float current, float& value) const;

    const char* m_printFormat;
    float m_minimum;
    float m_maximum;
};

class wzParameterTypePercent : public wzParameterTypeFloat
{
public:
    wzParameterTypePercent();
};

class wzParameterTypeBiPercent : public wzParameterTypeFloat
{
public:
    explicit wzParameterTypeBiPercent(const char* format = "%+.0f");
};

class wzParameterTypeCutBoost : public wzParameterTypeFloat
{
public:
    explicit wzParameterTypeCutBoost(float range);
};

// a * e^(k * x) with k = ln(b / a). Without a format the value is printed with an
// engineering prefix moved into the unit ("1.50 kHz", "3.20 ms").
class wzParameterTypeExp : public wzParameterTypeFloat
{
public:
    wzParameterTypeExp(const char* unit, const char* format, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;

    float span() const { return m_k; }

protected:
    // The prefix-scaled number and the prefix of the automatic format.
    void automatic(float value, char* number, const char** prefix) const;
    // The number typed with optional prefixes, mapped back into the range; false when there is none.
    bool parseScaled(const char* text, float& value) const;

    float m_k;
};

// Seconds with a text in milliseconds below one second; a minimum of 0 or below makes a curve
// that starts linearly from 0.
class wzParameterTypeSec : public wzParameterTypeFloat
{
public:
    wzParameterTypeSec(float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;

    float scale() const { return m_scale; }
    float span() const { return m_k; }
    float slope() const { return m_slope; }

private:
    float m_scale;
    float m_k;
    float m_slope;
};

// Levels: maximum + 40 * log10(x), with the floor text below the floor.
class wzParameterTypedB : public wzParameterTypeFloat
{
public:
    wzParameterTypedB(float floor, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;

    float floor() const { return m_minimum; }
    const char* floorText() const { return m_floorText; }

protected:
    const char* m_floorText = "-Inf";
};

class wzParameterTypePower : public wzParameterTypeFloat
{
public:
    wzParameterTypePower(const char* format, const char* unit, float minimum, float maximum, float exponent);

    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;

    float exponent() const { return m_exponent; }

private:
    float m_exponent;
};

class wzParameterTypeSquared : public wzParameterTypeFloat
{
public:
    wzParameterTypeSquared(const char* format, const char* unit, float minimum, float maximum);

    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;
};

// Bipolar square around the middle, +-maximum at the ends.
class wzParameterTypeBiSquared : public wzParameterTypeFloat
{
public:
    wzParameterTypeBiSquared(const char* format, const char* unit, float minimum, float maximum);

    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;
};

// Left, centre and right from the three letters of the format: "L 37", "<C>", "R 37".
class wzParameterTypePan : public wzParameterTypeFloat
{
public:
    wzParameterTypePan();

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
};

// Integers indexOffset..indexOffset + steps.
class wzParameterTypeInt : public wzParameterType
{
public:
    wzParameterTypeInt(const char* format, const char* unit, int minimum, int maximum, int coarseStep = 1);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float increment(int count, int mode, float current) const override;
    float toNormalized(float value) const override;

    int coarseStep() const { return m_coarseStep; }

protected:
    wzParameterTypeInt() = default;
    // The index read from text, or the current one when there is no number.
    int parseIndex(const char* text, float current) const;
    int clampIndex(int index) const;

    const char* m_printFormat = "%d";
    int m_coarseStep = 1;
};

// MIDI notes, named after the process-wide note-naming setting.
class wzParameterTypeNote : public wzParameterTypeInt
{
public:
    wzParameterTypeNote(int low, int high);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;

    // 0 plain numbers, 3 middle C (60) is "C3", 4 it is "C4". Starts at 3.
    static int noteNaming();
    static void setNoteNaming(int naming);
};

// A value list: the names between the '|' of one text, empty names kept.
class wzParameterTypeString : public wzParameterTypeInt
{
public:
    explicit wzParameterTypeString(const char* names);
    ~wzParameterTypeString() override;

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    const char* const* valueNames(int& count) const override;

    int nameCount() const { return m_nameCount; }

private:
    char* m_text = nullptr;
    const char** m_names = nullptr;
    int m_nameCount = 0;
};

class wzParameterTypeOnOff : public wzParameterTypeInt
{
public:
    wzParameterTypeOnOff();

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
};

// Integers 0..count whose 0 shows a text of its own ("OMNI", "Any").
class wzParameterTypeOff123 : public wzParameterTypeInt
{
public:
    wzParameterTypeOff123(int count, const char* zeroText);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
};
