/*
 * Checks the two stacks a renderer keeps: the open render contexts, and the saved states within
 * the current one. The fixture opens a window context before a test and finishes it afterwards, so
 * a test starts at context depth 1 and state depth 0 and has to return there. Clips, offsets and
 * savers push levels whose origin, clip, opacity and stencil are read through State(), while
 * misuse shows up as an exception or a recorded assertion.
 */
#include "tests/support/AssertionRecorder.h"
#include "tests/support/RecordingRenderer.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

struct RendererFixture : testing::Test
{
    RendererFixture()
    {
        renderer->CreateRenderContext(RectT<int>(0, 0, 800, 600), 7, false, window);
        renderer->RenderStart(window);
    }
    // RenderFinish accepts just the innermost open context, so a test that leaves another one open
    // makes this call throw out of a destructor, which ends the process.
    ~RendererFixture() override { renderer->RenderFinish(window); }
    RenderState& State() { return renderer->GetCurrentContext()->GetState(); }

    RCPtr<qm25ta::RecordingRenderer> renderer{new qm25ta::RecordingRenderer};
    RCPtr<LRenderContextInfo> window;
};

TEST_F(RendererFixture, PassesNestAndRefuseMisuse)
{
    RCPtr<LRenderContextInfo> offscreen;
    renderer->CreateRenderContext(RectT<int>(0, 0, 10, 10), 0, true, offscreen);
    qm25ta::AssertionRecorder assertions;
    try {
        renderer->RenderStart(window);
        FAIL();
    } catch (const ExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(),
                     "Runtime Error : Render context reentered. :  : Renderer/Renderer.h : Line 238");
    }
    EXPECT_THROW(renderer->RenderStart(RCPtr<LRenderContextInfo>()), std::runtime_error);

    renderer->RenderStart(offscreen);
    EXPECT_EQ(renderer->GetCurrentContext(), offscreen.Get());
    try {
        // Finishing the outer context while offscreen is innermost throws and closes nothing, so
        // contexts have to be finished in the reverse order of their start.
        renderer->RenderFinish(window);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("RenderFinish context does not match RenderStart context"),
                  std::string::npos);
    }
    EXPECT_EQ(renderer->GetContextDepth(), 2) << "both stay open";
    renderer->RenderFinish(offscreen);
    EXPECT_EQ(renderer->GetCurrentContext(), window.Get());
}

TEST_F(RendererFixture, RelativeClipMovesTheOriginByWholePixels)
{
    renderer->PushClip(RectT<double>(10.4, 20.6, 100, 50), RectT<double>(0, 0, 1000, 1000), nullptr, true);
    // The origin rounds to the nearest pixel, 20.6 to 21, but the clip's top edge lands on 20,
    // which is 20 - 21 = -1 seen from the new origin.
    EXPECT_EQ(State().origin, PointT<double>(10, 21));
    // Clip = bounds ∩ old clip, snapped, then expressed in the new origin.
    EXPECT_EQ(State().clipRect, RectT<double>(0, -1, 100, 50));
    EXPECT_EQ(renderer->GetStateDepth(), 1);

    qm25ta::AssertionRecorder assertions;
    renderer->PushClip(RectT<double>(500, 500, 10, 10), RectT<double>(500, 500, 10, 10), nullptr, true);
    EXPECT_LE(State().clipRect.width, 0.0) << "outside the current clip: empty, not flipped open";
    EXPECT_TRUE(assertions.Has("Renderer/Renderer.cpp", 258));
    renderer->PopState();
    renderer->PopState();
    EXPECT_EQ(State().origin, PointT<double>(0, 0));
    EXPECT_EQ(renderer->GetStateDepth(), 0);
}

TEST_F(RendererFixture, PopRestoresEveryMember)
{
    RCPtr<LStencil> stencil(new LStencil(SizeT{4, 4}));
    const RenderState before = State();
    {
        // Construction pushes a level and the end of the scope pops it, so the opacity written
        // inside goes away with that level.
        RenderStateSaver saver(RCPtr<LRenderer>(renderer.Get()), RectT<double>(5, 5, 50, 50),
                               RectT<double>(5, 5, 50, 50), stencil, false);
        State().opacity = 0.5f;
        EXPECT_TRUE(State().stencilApplied);
        EXPECT_EQ(State().stencil.Get(), stencil.Get());
        renderer->PushClip(RectT<double>(0, 0, 10, 10), RectT<double>(0, 0, 10, 10), stencil, false);
        EXPECT_NE(State().stencil.Get(), stencil.Get()) << "a stencil over a stencil is a fresh one";
        renderer->PopState();
    }
    EXPECT_EQ(State().origin, before.origin);
    EXPECT_EQ(State().clipRect, before.clipRect);
    EXPECT_EQ(State().opacity, 1.0f);
    EXPECT_FALSE(State().stencilApplied);
    EXPECT_TRUE(State().stencil.IsNull());

    qm25ta::AssertionRecorder assertions;
    renderer->PopState();
    EXPECT_TRUE(assertions.Has("Renderer/Renderer.cpp", 234));
    renderer->PushOffset(PointT<double>(1, 1));
    EXPECT_TRUE(assertions.Has("Renderer/Renderer.cpp", 207)) << "offset needs a saved state";
    renderer->SetClip(RectT<double>(0, 0, 0, 10));
    EXPECT_EQ(State().clipRect, RectT<double>(0, 0, 0, 10));

    PushClipDescriptor offset;
    offset.flavour = 2;
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    offset.offset = PointT<double>(2.5, -2.5);
    renderer->PushState();
    {
        RenderStateSaver saver(RCPtr<LRenderer>(renderer.Get()), offset);
        EXPECT_EQ(State().origin, PointT<double>(3, -3));
    }
    renderer->PopState();
    PushClipDescriptor bad;
    bad.flavour = 9;
    // An unknown flavour throws from the constructor, so no destructor runs to pop; the depth of 0
    // below shows that no level stays behind.
    EXPECT_THROW(RenderStateSaver(RCPtr<LRenderer>(renderer.Get()), bad), std::runtime_error);
    EXPECT_EQ(renderer->GetStateDepth(), 0);
}

} // namespace
