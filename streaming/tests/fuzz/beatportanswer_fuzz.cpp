// A catalogue answer of the Beatport service as the web sends it, read by every page reader.
// A reader may fail the page; it must never crash or throw.

#include "core/tests/fuzz/FuzzSupport.h"

#include "streaming/beatport/BeatportRecords.h"

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // The bare 5 beside a full track puts an entry that is not an object into the list.
    seeds.add(R"({"count": 2, "results": [{"track": {"id": 1, "name": "T", "mix_name": "M",
        "key": {"camelot_letter": "A", "camelot_number": 8}, "release": {"image": {"uri": "u"}, "label": {"name": "L"}},
        "artists": {"a": {"id": 2}}, "publish_date": "2020-01-01", "sub_genre": {"name": "S"}}}, 5]})");
    // Here "results" is an object where the first seed has an array, and "tracks" is a number.
    seeds.add(R"({"results": {"a": {"id": 9}}, "tracks": 3, "artists": [{"image": {"id": 1}}]})");
    seeds.add(
        R"({"labels": [{"id": 42, "person": {"owner_name": "O"}, "tracks": [{"publish_date": "x-1"}]}]})");
    // A count of 1e300 is valid JSON but fits no integer type.
    seeds.add(R"({"charts": [{"tracks": {"id": 1}, "person": 7, "artwork_url": "a"}], "count": 1e300})");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built from pointer and length, since the input has no closing zero and may hold zero bytes.
    const std::string body(reinterpret_cast<const char*>(data), size);
    Streaming::Paging<Streaming::Track> tracks;
    beatport::readTrackPage(body, tracks);
    // The page filled by the reader above is passed on as it stands, so this one also meets
    // leftover records.
    beatport::readNamedTrackList(body, "tracks", tracks);
    Streaming::Paging<Streaming::Artist> artists;
    beatport::readArtistPage(body, "artists", artists);
    Streaming::Paging<Streaming::Playlist> playlists;
    beatport::readGenrePage(body, "Curated", playlists);
    for (const char* list : {"labels", "charts", "releases"})
        beatport::readPlaylistPage(body, list, playlists);
    return 0;
}
