#pragma once

// One row of a list box: shows the item bound to it (text, selection value,
// enabled for a real item, marked and separator flags) in one of fourteen
// looks. In menu mode it hands every mouse capture to its list box, so the
// list follows the pointer across the rows while the button is held.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LListBoxItem : public LControl
{
public:
    // The state of one item, kept by the list box (rows only show it).
    struct ListItemState
    {
        RCPtr<LTaggableObject> mDataRCPtr;
        double mSelectionValue = 0.0;
        bool mMarked = false;
        bool mSeparator = false;
        bool mHidden = false;
    };

    using LControl::LControl;

    QFRESULT SetCapture(int32_t button, const PointT<int>& point) override;
    void OnValueChanged() override { UpdateLook(); }
    void OnConditionsChanged(const RCPtr<LConditionsParam>&) override { UpdateLook(); }
    QFRESULT OnCreated() override
    {
        SetNotFocusable(true); // the list box keeps the focus
        return 0;
    }
    String GetToolTipText() const override { return const_cast<LListBoxItem*>(this)->CaptionOrToolTip(); }

    virtual int32_t ChooseLook();
    QFRESULT UpdateLook();
    void SetMarked(bool marked);
    void SetSeparator(bool separator);
    void SetMenuMode(bool on);
    bool IsMarked() const { return mMarked; }
    bool IsSeparator() const { return mSeparator; }
    bool IsMenuMode() const { return mPassMouseToList; }

private:
    bool mMarked = false;
    bool mPassMouseToList = false;
    bool mSeparator = false;
};

} // namespace QF
