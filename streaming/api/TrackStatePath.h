#pragma once

#include <string>

namespace Streaming {
struct Track;
}

// The program's key of a streaming track: "streaming://<service>/Track/<id>", both escaped.
std::string makeTrackStatePath(const Streaming::Track& track);
