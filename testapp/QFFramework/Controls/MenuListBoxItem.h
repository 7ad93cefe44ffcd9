#pragma once

// One row of a pop-up menu: a checked row whose check box shows the item's
// check mark, with a "hotKeyLabel" label for the item's hot-key text.

#include "QFFramework/Controls/CheckedListBoxItem.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

class LMenuListBoxItem : public LCheckedListBoxItem
{
public:
    using LCheckedListBoxItem::LCheckedListBoxItem;

    int32_t SetActiveLookWithCheckBox(int32_t look) override
    {
        LCheckedListBoxItem::SetActiveLookWithCheckBox(look);
        return 1;
    }

    RCPtr<LLabel> GetHotKeyLabel() const
    {
        RCPtr<LControl> child = FindChildByName(String("hotKeyLabel"));
        auto* label = dynamic_cast<LLabel*>(child.Get());
        if (!label) {
            AssertionFailure("Controls/MenuListBoxItem.h", 61);
            return nullptr;
        }
        return RCPtr<LLabel>(label);
    }

    QFRESULT SetHotKeyText(const String& text)
    {
        if (RCPtr<LLabel> label = GetHotKeyLabel())
            label->SetText(text);
        return 0;
    }
};

} // namespace QF
