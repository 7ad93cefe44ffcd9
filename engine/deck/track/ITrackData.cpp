#include "deck/track/ITrackData.h"

ITrackData::~ITrackData() = default;
