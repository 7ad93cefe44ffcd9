/*
 * Replaces drawing with a log: every drawing override appends its own name to one list and ignores
 * its arguments. Tests can therefore check which operations were asked for and in what order, but
 * not where or in which colour. Font metrics and text sizes are fixed numbers, so layout results
 * do not depend on installed fonts. Render contexts can be created, but they hold no image.
 */
#pragma once

#include "QFFramework/Renderer/Renderer.h"

#include <string>
#include <vector>

namespace qm25ta {

// A context without pixels.
class RecordingContext : public QF::LRenderContextInfo
{
public:
    using QF::LRenderContextInfo::LRenderContextInfo;
    QF::SizeT GetMaxSurfaceSize() const override { return {4096, 4096}; }
    void SaveToFile(const QF::String&) override {}
};

// The renderer state machine with drawing calls recorded by name.
class RecordingRenderer : public QF::LRenderer
{
public:
    // Grows in call order and is not cleared here; a test that wants only later calls clears it
    // first.
    std::vector<std::string> calls;

    QF::QFRESULT GetFontMetrics(const QF::ConstRCPtr<QF::LFont>&, int& height, int& ascent,
                                int& descent) override
    {
        // The same for every font, with ascent plus descent equal to the height: 8 + 2 = 10.
        height = 10;
        ascent = 8;
        descent = 2;
        return QF::QF_S_OK;
    }
    QF::RectT<float> MeasureText(const QF::String& text, const QF::ConstRCPtr<QF::LFont>&) override
    {
        // Ten units per unit of text length on a single line, so "abcd" measures 40 by 10; the
        // height matches GetFontMetrics().
        return {0, 0, 10.0f * text.GetLength(), 10};
    }
    int GetRendererType() const override { return 99; }
    QF::QFRESULT CreateRenderContext(const QF::RectT<int>& bounds, int tag, bool offscreen,
                                     QF::RCPtr<QF::LRenderContextInfo>& out) override
    {
        // The reference-counted `out` takes ownership of the new context. Creation is not
        // recorded, nor is measuring.
        out = new RecordingContext(bounds, tag, offscreen);
        return QF::QF_S_OK;
    }
    void DrawText(const QF::String&, const QF::ConstRCPtr<QF::LFont>&, const QF::PointT<int>&,
                  const QF::ColorF&) override
    {
        calls.push_back("DrawText");
    }
    void DrawRect(const QF::RectT<int>&, const QF::ColorF&, float) override { calls.push_back("DrawRect"); }
    void FillRect(const QF::RectT<int>&, const QF::ColorF&, bool) override { calls.push_back("FillRect"); }
    void FillAndStrokeRect(const QF::RectT<int>&, const QF::ColorF&, const QF::ColorF&, float) override
    {
        // One entry for the combined operation, not a "FillRect" followed by a "DrawRect".
        calls.push_back("FillAndStrokeRect");
    }
    void FillColoredRects(const QF::ColoredRectList&, const QF::PointT<double>&) override
    {
        // One entry per call, however many rectangles the list holds.
        calls.push_back("FillColoredRects");
    }
    void DrawLine(const QF::PointT<float>&, const QF::PointT<float>&, const QF::ColorF&, float) override
    {
        calls.push_back("DrawLine");
    }
    void DrawLineSegments(QF::PolylineT<float>&, const QF::ColorF&, const QF::PointT<float>&,
                          const QF::PointT<float>&, bool) override
    {
        // The polyline arrives by non-const reference but is left unchanged, here and in the
        // overrides below.
        calls.push_back("DrawLineSegments");
    }
    void DrawPolyline(QF::PolylineT<float>&, const QF::ColorF&, const QF::PointT<float>&,
                      const QF::PointT<float>&, bool) override
    {
        calls.push_back("DrawPolyline");
    }
    void DrawPolygon(QF::PolylineT<float>&, const QF::ColorF&, const QF::PointT<float>&,
                     const QF::PointT<float>&, bool) override
    {
        calls.push_back("DrawPolygon");
    }
    void FillPolygon(QF::PolylineT<float>&, const QF::ColorF&, const QF::PointT<float>&,
                     const QF::PointT<float>&, bool) override
    {
        calls.push_back("FillPolygon");
    }
    void DrawBitmap(const QF::RCPtr<QF::LBitmap>&, const QF::RectT<int>&, QF::ResizeType) override
    {
        calls.push_back("DrawBitmap");
    }
    QF::QFRESULT DrawContext(const QF::RCPtr<QF::LRenderContextInfo>&, const QF::PointT<int>&,
                             const QF::RectT<int>&) override
    {
        // Nothing is copied, yet success is returned so that callers carry on along their normal
        // path.
        calls.push_back("DrawContext");
        return QF::QF_S_OK;
    }
    QF::QFRESULT ScrollContext(const QF::RCPtr<QF::LRenderContextInfo>&, const QF::PointT<int>&) override
    {
        calls.push_back("ScrollContext");
        return QF::QF_S_OK;
    }
};

} // namespace qm25ta
