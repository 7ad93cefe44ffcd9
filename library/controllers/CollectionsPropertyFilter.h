#pragma once

#include "core/statetree/Property.h"

#include <mutex>

class StateMap;

// Guards a sidebar's "Collections" selector: while songs are edited ("/GUI/SongEditMode" on)
// the selection can only move to the crates, the playlists or the ravudedo. Every other request
// passes, and so does everything when the edit mode property does not exist.
class CollectionsPropertyFilter : public Property::Filter
{
public:
    explicit CollectionsPropertyFilter(const vey::refptr<StateMap>& stateMap);
    ~CollectionsPropertyFilter() override;

    bool accept(int mode, const State& value) override;

private:
    vey::refptr<Property> songEditMode();

    vey::refptr<StateMap> m_stateMap;
    std::mutex m_cacheMutex;
    vey::WeakRef<Property> m_songEditMode;
};
