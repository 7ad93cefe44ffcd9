#pragma once

// Tracks stored by title for the browser's collection tests.
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace collectiontest {

// Each title becomes a track "<title>.mp3" of the database.
inline void storeTitles(const std::shared_ptr<librarian::Database>& database,
                        std::initializer_list<const char*> titles)
{
    for (const char* title : titles) {
        librarian::Track track;
        track.m_path.setValue(std::string(title) + ".mp3");
        track.m_title.setValue(title);
        ASSERT_EQ(track.store(false, *database->connection()), 0);
    }
}

} // namespace collectiontest
