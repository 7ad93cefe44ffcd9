/*
 * Tracks several touch pointers at once and asks the operator for a verdict when all the expected
 * fingers have been down together and then lifted. Each LMultiLookLabel among the descendants
 * becomes an entry of mEntries, and a pointer's index picks its entry. The mouse handlers move and
 * show the markers and keep the pressed flags, while mPeakPressed remembers the most fingers down
 * at one time. ResetTestResults starts a new round, also each time the view becomes visible.
 */
#include "UI/KB90Common/FollowFingerTestView.h"

#include "UI/KB90Common/BoardViewSupport.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"

#include <algorithm>
#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/KB90Common/FollowFingerTestView";
constexpr uint32_t kVisible = 0x800;

} // namespace

LFollowFingerTestView::~LFollowFingerTestView()
{
    mEntries.RemoveAll();
    mInstructionsLabel = nullptr;
}

QFRESULT LFollowFingerTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mInstructionsLabel =
        RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("instructionsLabel")).Get()));
    if (!mInstructionsLabel)
        ThrowNullPointer("Failed to find instructionsLabel", kFile, 52);
    ShowInstruction("LABEL_PRESS_FINGERS");
    std::vector<RCPtr<LControl>> descendants;
    ForEachDescendant(descendants);
    // The order in which the descendants are listed decides which marker follows which pointer:
    // index 0 drives the first label found. Markers stay hidden until their finger is down.
    for (const RCPtr<LControl>& control : descendants)
        if (auto* marker = dynamic_cast<LMultiLookLabel*>(control.Get())) {
            marker->SetVisible(false);
            mEntries.Add({RCPtr<LMultiLookLabel>(marker), false});
        }
    // Another count only changes how many fingers the test asks for.
    if (mEntries.GetCount() != 5)
        AssertionFailure(kFile, 71);
    return 0;
}

void LFollowFingerTestView::ResetTestResults()
{
    for (int32_t i = 0; i < mEntries.GetCount(); ++i) {
        MouseSourceTrackEntry& entry = mEntries[i];
        entry.marker->SetVisible(false);
        entry.marker->SelectLook(0);
        entry.pressed = false;
    }
    // Without this the peak of the last round would remain, and a single tap could bring up the
    // verdict panel.
    mPeakPressed = 0;
    ShowInstruction("LABEL_PRESS_FINGERS");
    ShowManualVerificationPanel(false);
    LTestModuleView::ResetTestResults();
}

RCPtr<IManualVerificationTest> LFollowFingerTestView::GetManualVerificationTest()
{
    return FindManualVerificationTest(RCPtr<LControl>(this), String("manualVerificationTest"));
}

void LFollowFingerTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    // Acts only when the bit appears: 0 to 0x800 resets, while 0x800 to 0x800 and 0x800 to 0 leave
    // the round as it is.
    if (conditions && (conditions->conditions & kVisible) && !(conditions->previousConditions & kVisible))
        ResetTestResults();
}

uint32_t LFollowFingerTestView::CountPressedSources() const
{
    uint32_t n = 0;
    for (int32_t i = 0; i < mEntries.GetCount(); ++i)
        n += mEntries[i].pressed ? 1u : 0u;
    return n;
}

QFRESULT LFollowFingerTestView::OnMouseDown(const RCPtr<LMouseButtonParam>& p)
{
    const QFRESULT result = LTestModuleView::OnMouseDown(p);
    if (result < 0)
        return result;
    const int32_t index = p->pointerIndex;
    // A pointer beyond the markers takes no part in the test: with five markers, index 5 is
    // ignored.
    if (index < 0 || index >= mEntries.GetCount())
        return result;
    MouseSourceTrackEntry& entry = mEntries[index];
    // Moved before it is shown, so the marker does not appear first at its previous place.
    MoveMarker(entry, p->x, p->y);
    entry.marker->SelectLook(1);
    entry.marker->SetVisible(true);
    entry.pressed = true;
    const uint32_t n = CountPressedSources();
    // Counted after this finger is marked as pressed, so the last finger needed brings the peak up
    // to the number of entries.
    mPeakPressed = std::max(mPeakPressed, n);
    if (n == static_cast<uint32_t>(mEntries.GetCount()))
        ShowInstruction("LABEL_RELEASE_FINGERS");
    // Keeps the moves and releases of every source coming to the view.
    SetCapture(0, p->GetPoint());
    return result;
}

QFRESULT LFollowFingerTestView::OnMouseMove(const RCPtr<LPointWithModifiersParam>& p)
{
    // Moves the marker whether or not its finger is down; a hidden one merely changes place
    // unseen.
    if (p && p->pointerIndex >= 0 && p->pointerIndex < mEntries.GetCount())
        MoveMarker(mEntries[p->pointerIndex], p->x, p->y);
    return LTestModuleView::OnMouseMove(p);
}

QFRESULT LFollowFingerTestView::OnMouseUp(const RCPtr<LMouseButtonParam>& p)
{
    const QFRESULT result = LTestModuleView::OnMouseUp(p);
    if (result < 0)
        return result;
    const int32_t index = p->pointerIndex;
    if (index < 0 || index >= mEntries.GetCount())
        return result;
    MouseSourceTrackEntry& entry = mEntries[index];
    entry.marker->SetVisible(false);
    entry.pressed = false;
    // The round ends only when no finger is left and all were once down together. With five
    // markers, four pressed and lifted leave the peak at 4 and the test goes on; once the peak is
    // 5, the fingers may lift one by one and the last one ends it. Until then the capture is set
    // again on each release.
    if (CountPressedSources() != 0 || mPeakPressed != static_cast<uint32_t>(mEntries.GetCount())) {
        SetCapture(0, p->GetPoint());
        return result;
    }
    ShowInstruction("LABEL_ASK_IF_PASSED");
    ShowManualVerificationPanel(true);
    // The round is over, so the capture is given back and the verdict panel can receive its own
    // presses.
    if (HasCapture())
        ReleaseCapture();
    return result;
}

void LFollowFingerTestView::MoveMarker(const MouseSourceTrackEntry& entry, int32_t x, int32_t y)
{
    for (int axis = 0; axis < 2; ++axis) {
        AxisPlacement position;
        bool docked = false;
        PlacementReference size;
        // The placement is read first and written back with only the absolute position replaced,
        // so the marker keeps its docking, its size and the rest of its position. Axis 0 takes x
        // and axis 1 takes y.
        entry.marker->GetAxisPlacement(axis, position, docked, size);
        position.mPosition.mAbs = static_cast<double>(axis == 0 ? x : y);
        entry.marker->SetAxisPlacement(axis, position, docked, size);
    }
}

void LFollowFingerTestView::ShowInstruction(const char* key)
{
    ShowLocalizedText(RCPtr<LControl>(mInstructionsLabel.Get()), *this, key);
}

void LFollowFingerTestView::ShowManualVerificationPanel(bool show)
{
    const RCPtr<LManualVerificationTestPanel> panel =
        FindManualVerificationTestPanel(RCPtr<LControl>(this), String("manualVerificationTest"));
    // A missing panel is passed over without an assertion, so the test then runs without asking
    // for a verdict.
    if (panel)
        panel->SetVisible(show);
}

} // namespace QF
