/*
 * Builds a track's key, escaping service name and id separately before they are joined.
 */
#include "streaming/api/TrackStatePath.h"

#include "streaming/api/CatalogueRecords.h"
#include "streaming/http/HTTPRequest.h"

std::string makeTrackStatePath(const Streaming::Track& track)
{
    return "streaming://" + Streaming::urlEscape(track.serviceName) + "/Track/" +
           Streaming::urlEscape(track.id);
}
