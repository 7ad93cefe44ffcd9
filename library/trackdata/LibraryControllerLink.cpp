#include "trackdata/LibraryControllerLink.h"

#include "deck/track/ITrackData.h"

vey::refptr<ITrackDataFactory> LibraryControllerLink::trackDataFactory() const
{
    return nullptr;
}
