/*
 * Keeps a process-wide list of fonts and lays out text with them. GetCached returns one LFont per
 * face, style and size, and its metrics are fetched from the application's measurement renderer on
 * first use. LFontText splits or wraps its text into lines, then places one rectangle per line by
 * alignment; Layout stores both steps until Invalidate empties them. GetLine, GetLineRect and
 * GetSize run Layout first, while GetNaturalWidth and GetHeightForWidth measure afresh and leave
 * the stored layout alone.
 */
#include "QFFramework/Utilities/Graphics/Font.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"

#include <cstring>

namespace QF {

namespace {

const char* const kFontFile = "Utilities/Graphics/Font.cpp";
const char* const kFontTextFile = "Utilities/Graphics/FontText.cpp";

// Fonts live until the process ends; not locked (fonts are made on one thread).
RCPtrArray<LFont>& FontList()
{
    static RCPtrArray<LFont> list;
    return list;
}

// Raised before use, so the first font gets handle 1.
int32_t gNextHandle = 0;

// The measured width: the width plus x when x is not 0.
float MeasuredWidth(LMeasurementRenderer& renderer, const String& text, const RCPtr<LFont>& font)
{
    const RectT<float> r = renderer.MeasureText(text, ConstRCPtr<LFont>(font.Get()));
    return r.x != 0.0f ? r.width + r.x : r.width;
}

// Searches only the first length bytes, which lets FindBreak leave out a trailing character.
int32_t LastIndexOf(const String& text, char c, int32_t length)
{
    const char* s = text.GetCString();
    for (int32_t i = length - 1; i >= 0; --i)
        if (s[i] == c)
            return i;
    return -1;
}

} // namespace

LFont::LFont(const String& face, int32_t style, float size)
    : mFace(face), mSize(size), mStyle(style), mHandle(++gNextHandle)
{
}

// Finds the font by its own face, style and size. If it is not in the list, the call fails and the
// base class is not reached.
QFRESULT LFont::RemoveContainedReferences()
{
    const int32_t index = Find(mFace, mStyle, mSize);
    if (index < 0) {
        AssertionFailure(kFontFile, 141);
        return QF_E_FAIL;
    }
    // Declared at function level, so a reference that RemoveAt places here is released only after
    // the base call has run.
    RCPtr<LFont> removed;
    FontList().RemoveAt(index, removed);
    return LRefCountedObject::RemoveContainedReferences();
}

RCPtr<LFont> LFont::GetCached(const String& face, int32_t style, float size)
{
    const int32_t index = Find(face, style, size);
    if (index >= 0)
        return FontList().GetData()[index];
    RCPtr<LFont> font(new LFont(face, style, size));
    FontList().Add(font);
    return font;
}

// Sizes are compared exactly, so 12 and 12.01 are two fonts. The shared-buffer test comes first
// because it can save comparing the text.
int32_t LFont::Find(const String& face, int32_t style, float size)
{
    RCPtrArray<LFont>& list = FontList();
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
        const LFont& f = *list.GetData()[i];
        if ((f.mFace.SharesBufferWith(face) || f.mFace.Compare(face, false) == 0) && f.mSize == size &&
            f.mStyle == style)
            return i;
    }
    return -1;
}

RCPtr<LFont> LFont::FindByHandle(int32_t handle)
{
    RCPtrArray<LFont>& list = FontList();
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
        if (list.GetData()[i]->mHandle == handle)
            return list.GetData()[i];
    return nullptr;
}

// A height of 0 or more means the metrics are already known. If it is still negative afterwards,
// for instance because there is no renderer yet, the next call tries again.
void LFont::Measure()
{
    if (mHeight >= 0)
        return;
    RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer();
    if (renderer && renderer->GetFontMetrics(ConstRCPtr<LFont>(this), mHeight, mAscent, mDescent) < 0)
        AssertionFailure(kFontFile, 157);
    if (mHeight < 0)
        AssertionFailure(kFontFile, 159);
}

int32_t LFont::GetHeight()
{
    Measure();
    return mHeight;
}

int32_t LFont::GetAscent()
{
    Measure();
    return mAscent;
}

int32_t LFont::GetDescent()
{
    Measure();
    return mDescent;
}

// Returns how many characters of text go on the first line of width w. Candidates are cut from the
// end until one fits. With one unit per character and w = 8, "one two-three" gives 8, since "one
// two-" fits; with w = 7 it gives 3, just "one".
int32_t LFontText::FindBreak(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, const String& text,
                             float w)
{
    String t(text);
    if (MeasuredWidth(renderer, t, font) < w)
        return t.GetLength();
    for (;;) {
        const int32_t e = LastIndexOf(t, ' ', t.GetLength());
        if (e >= 1) {
            const String p = t.SubString(0, e);
            if (w < MeasuredWidth(renderer, p, font)) {
                t = p;
                continue;
            }
            // The words before the last space fit, so see whether part of the next word up to a
            // hyphen fits too. The hyphen stays on this line, whereas a space is not counted.
            const int32_t h = LastIndexOf(t, '-', t.GetLength()) + 1;
            if (h > p.GetLength() && MeasuredWidth(renderer, t.SubString(0, h), font) <= w)
                return h;
            return p.GetLength();
        }
        // The last character is left out of the search; otherwise a head ending in a hyphen would
        // find that same hyphen again and the loop would not end.
        const int32_t h = LastIndexOf(t, '-', t.GetLength() - 1) + 1;
        if (h == 0)
            return t.GetLength(); // a word too long for the line stays whole
        const String head = t.SubString(0, h);
        if (MeasuredWidth(renderer, head, font) <= w)
            return h;
        t = head;
    }
}

// Each paragraph is wrapped on its own, and an empty one still gives one empty line. At width 8
// with one unit per character, "one two three" breaks at 7, the space is skipped, and "three"
// follows as the second line.
void LFontText::WrapLines(LMeasurementRenderer& renderer, int32_t width, StringArrayT& out) const
{
    out.SetCount(0);
    StringArrayT paragraphs;
    mText.Split(paragraphs, "\n");
    const float w = static_cast<float>(width);
    for (int32_t p = 0; p < paragraphs.GetCount(); ++p) {
        String d = paragraphs[p];
        const int32_t length = d.GetLength();
        int32_t c = FindBreak(renderer, mFont, d, w);
        String line = c < length ? d.SubString(0, c) : d;
        int32_t consumed = c;
        while (consumed < length) {
            String rest = d.Mid(c);
            const String trimmed = rest.Trim();
            if (!trimmed.IsEmpty()) {
                const char* s = rest.GetCString();
                int32_t skip = 0;
                while (s[skip] && std::strchr(" \t\r\n", s[skip]))
                    ++skip;
                rest = rest.Mid(skip);
            }
            d = rest;
            // Counted from what remains, so the blanks just skipped are included. c is relative to
            // d, while consumed is relative to the whole paragraph.
            consumed = length - d.GetLength();
            if (!d.IsEmpty()) {
                out.Add(line);
                c = FindBreak(renderer, mFont, d, w);
                if (c <= 0)
                    c = d.GetLength(); // always progress
                line = d.SubString(0, c);
            }
            consumed += c;
        }
        out.Add(line);
    }
}

void LFontText::PositionLines(LMeasurementRenderer& renderer)
{
    mLineRects.SetCount(0);
    if (mLines.GetCount() == 0) {
        AssertionFailure(kFontTextFile, 161);
        mLines.Add(String());
    }
    const int32_t n = mLines.GetCount();
    const float lineHeight = static_cast<float>(mFont->GetHeight());
    // The alignment is the share of free space put before the text: 0 is top, 0.5 centre, 1
    // bottom. Two lines of 20 in a height of 100 at 0.5 start at 30 and 50. Text taller than the
    // box gives a negative top.
    const float top = (static_cast<float>(mHeight) - n * lineHeight) * mVAlign;
    for (int32_t i = 0; i < n; ++i) {
        const RectT<float> measured = renderer.MeasureText(mLines[i], ConstRCPtr<LFont>(mFont.Get()));
        const float width = measured.x != 0.0f ? measured.width + measured.x : measured.width;
        mLineRects.Add(RectT<float>((static_cast<float>(mWidth) - width) * mHAlign, i * lineHeight + top,
                                    width, measured.height));
    }
}

// Builds only what is missing, lines before rectangles, as placing needs the lines. Without a
// renderer it returns 0 and stores nothing, so a later call can still succeed.
int32_t LFontText::Layout()
{
    if (mLines.GetCount() == 0 || mLineRects.GetCount() == 0) {
        RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer();
        if (!renderer)
            return 0;
        if (mLines.GetCount() == 0) {
            if (mWrap)
                WrapLines(*renderer, mWidth, mLines);
            else
                mText.Split(mLines, "\n");
        }
        if (mLineRects.GetCount() == 0)
            PositionLines(*renderer);
    }
    return mLineRects.GetCount();
}

// Needed after a change to the text, font, box, wrapping or alignment, because Layout keeps arrays
// that are already filled.
void LFontText::Invalidate()
{
    mLines.SetCount(0);
    mLineRects.SetCount(0);
}

// An index out of range gives an empty string. Without a renderer there may be no lines, and then
// every index is out of range.
String LFontText::GetLine(int32_t i)
{
    Layout();
    if (i < 0 || i >= mLines.GetCount()) {
        AssertionFailure(kFontTextFile, 149);
        return String::GetEmptyString();
    }
    return mLines[i];
}

RectT<float> LFontText::GetLineRect(int32_t i)
{
    Layout();
    if (i < 0 || i >= mLineRects.GetCount()) {
        AssertionFailure(kFontTextFile, 158);
        return RectT<float>();
    }
    return mLineRects[i];
}

SizeT LFontText::GetSize()
{
    Layout();
    // Starting at 0 keeps the box's origin in the result: a line at x 30 with width 40 counts as
    // 70 wide, and one at x -10 with width 120 as 120.
    float left = 0, top = 0, right = 0, bottom = 0;
    for (int32_t i = 0; i < mLineRects.GetCount(); ++i) {
        const RectT<float>& r = mLineRects[i];
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return SizeT{MathUtils::RoundToInt(MathUtils::ToFloatClamped(static_cast<double>(right - left))),
                 MathUtils::RoundToInt(MathUtils::ToFloatClamped(static_cast<double>(bottom - top)))};
}

int32_t LFontText::GetNaturalWidth()
{
    RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer();
    if (!renderer)
        return 0;
    StringArrayT lines;
    mText.Split(lines, "\n");
    float widest = -1.0f;
    for (int32_t i = 0; i < lines.GetCount(); ++i)
        widest = std::max(widest, MeasuredWidth(*renderer, lines[i], mFont));
    // Rounds up, except for a fraction below about 0.01: 40.2 gives 41, while 40.005 stays 40. No
    // lines at all gives 0.
    return widest < 0.0f ? 0 : static_cast<int32_t>(widest + 0.99f);
}

// Wraps into a local array for the given width. Without wrapping, the width has no effect and only
// the line breaks in the text count.
int32_t LFontText::GetHeightForWidth(int32_t width)
{
    RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer();
    if (!renderer)
        return 0;
    StringArrayT lines;
    if (mWrap)
        WrapLines(*renderer, width, lines);
    else
        mText.Split(lines, "\n");
    return lines.GetCount() * mFont->GetHeight();
}

} // namespace QF
