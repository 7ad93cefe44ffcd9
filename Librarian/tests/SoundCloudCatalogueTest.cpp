#include "Librarian/tables/SoundCloudCatalogue.h"

#include <gtest/gtest.h>

#include <set>

using namespace librarian::soundcloud;

namespace {

const CategoryEntry* findEntry(const std::string& id)
{
    for (const auto* list : {&topLevelCategories, &streamCategories, &libraryCategories})
        for (const CategoryEntry& entry : *list)
            if (entry.id == id)
                return &entry;
    return nullptr;
}

} // namespace

// The provider finds a folder's list by its position: every position must name a folder that
// shows that kind of list, and the top level's positions are its order on the screen.
TEST(SoundCloudCatalogue, PositionsNameFoldersOfTheirOwnKind)
{
    for (const auto& [map, kind] : {std::pair{&trackCollections, 5}, std::pair{&playlistCollections, 2}})
        for (const auto& [id, position] : *map) {
            const CategoryEntry* entry = findEntry(id);
            ASSERT_NE(entry, nullptr) << id;
            EXPECT_EQ(entry->kind, kind) << id;
        }
    EXPECT_EQ(findEntry(MyAlbums)->kind, 3);
    for (std::size_t i = 0; i < topLevelCategories.size(); ++i)
        EXPECT_EQ(topLevelPositions.at(topLevelCategories[i].id), std::int32_t(i));

    std::set<std::string> ids;
    for (const auto& genre : genres)
        ids.insert(genre.second);
    EXPECT_EQ(ids.size(), 31u);
    EXPECT_EQ(genres.front().second, "allmusicgenres");
    EXPECT_EQ(genres.back().first, "World");
    EXPECT_EQ(qualityChoices.at("REGULAR"), "Regular (128kb/s MP3)");
}
