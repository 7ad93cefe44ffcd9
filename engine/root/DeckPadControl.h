#pragma once

#include "core/statetree/StateNode.h"

#include <array>
#include <vector>

class DeckControl;
class RedirectProperty;

// One performance pad of a deck: its properties forward to whatever the deck's pad view binds
// the pad to, so that the screen and the controllers press and light it by one fixed path.
class DeckPad : public RefcountedStateNode
{
public:
    DeckPad(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap, int padIndex);

    int padIndex() const { return m_padIndex; }
    // The nine forwarding properties, in the order of the pad tables' roles.
    const std::array<vey::refptr<RedirectProperty>, 9>& redirects() const { return m_redirects; }
    Property* realPadIndex() const { return m_realPadIndex.get(); }

private:
    int m_padIndex;
    std::array<vey::refptr<RedirectProperty>, 9> m_redirects;
    vey::refptr<Property> m_realPadIndex;
};

// The pads of a deck ("Pads") and the pad view that binds them: the deck's type chooses the
// views offered, the selected view points every pad at the deck's cues, loops, slices or
// sampler pads, and a change of view keeps the slicer and the loops of the view left behind in
// step with what the pads now play.
class DeckPadControl : public RefcountedStateNode
{
public:
    DeckPadControl(DeckControl* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                   const std::string& name);
    ~DeckPadControl() override;

    void stateChanged(Property* property) override;

    bool isSlicerActive() const;
    void setSlicerActive(bool on);

    const std::vector<vey::refptr<DeckPad>>& pads() const { return m_pads; }

private:
    void deckTypeChanged();
    void viewChanged();
    void endLoopsOfView(const QString& left);
    void applyView();
    void selectFirstView();
    vey::refptr<Property> lookUp(const QString& path, bool observe);

    DeckControl* m_parent;
    std::vector<vey::refptr<DeckPad>> m_pads;
    vey::refptr<Property> m_view;
    vey::refptr<Property> m_deckType;
    vey::refptr<Property> m_editBpm;
    vey::refptr<Property> m_padLockPreference;
    vey::refptr<Property> m_slicerActive;
    vey::refptr<Property> m_slicerFixed;
    vey::refptr<Property> m_loopRegionCancel;
    vey::refptr<Property> m_loopInState;
    vey::refptr<Property> m_deleteLoopIn;
    std::vector<Property*> m_observed;
    int m_deckIndex;
    int m_currentType = -1;
    int m_currentView = -1;
    bool m_padLock = false;
};
