#pragma once

// The icon names that enqueuing parties pass with their jobs; the GUI shows them with the job.
namespace JobIconNames {
inline constexpr const char Default[] = "Default";
inline constexpr const char AddTracks[] = "AddTracks";
inline constexpr const char RemoveTracks[] = "RemoveTracks";
inline constexpr const char AnalyzeTracks[] = "AnalyzeTracks";
inline constexpr const char UpdateITunes[] = "UpdateITunes";
inline constexpr const char UpdateSerato[] = "UpdateSerato";
inline constexpr const char UpdateTraktor[] = "UpdateTraktor";
inline constexpr const char UpdateRekordBox[] = "UpdateRekordBox";
inline constexpr const char SyncModifiedTracks[] = "SyncModifiedTracks";
inline constexpr const char ReimportMetadata[] = "ReimportMetadata";
inline constexpr const char Refresh[] = "Refresh";
inline constexpr const char CxExport[] = "CxExport";
inline constexpr const char PackCrates[] = "PackCrates";
inline constexpr const char PackPlaylists[] = "PackPlaylists";
} // namespace JobIconNames
