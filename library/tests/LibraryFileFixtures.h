#pragma once

// Library files of other DJ programs as the import tests and the fuzz seeds use them. @DIR@
// stands for the folder of their tracks (in the collection file, with "/:" between levels).

namespace libraryfiletest {

// Seven tracks: (1) with cues and loops, (2) an id that is no number, (3) the Location of (1)
// again, (4) a text file, (5) no sample rate, (6) a decomposed accent escaped in the URL,
// (7) a rating past the scale. @DIR@ is the test's folder.
inline constexpr char kRekordboxXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<DJ_PLAYLISTS Version="1.0.0">
  <PRODUCT Name="x" Version="6"/>
  <COLLECTION Entries="7">
    <TRACK TrackID="1" Name="One" Artist="Artist 1" AverageBpm="127.90" TotalTime="185" Rating="255"
           DateAdded="2023-02-30" Tonality="Am" SampleRate="44100" BitRate="320"
           Location="file://localhost@DIR@/one.wav">
      <POSITION_MARK Name="" Type="0" Start="1.5" Num="0" Red="40" Green="226" Blue="20"/>
      <POSITION_MARK Name="Drop" Type="0" Start="2.0" Num="1" Red="80" Green="160" Blue="255"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1" Name="Second"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1"/>
      <POSITION_MARK Type="4" Start="1" End="2" Num="-1"/>
      <POSITION_MARK Type="4" Start="1" End="3" Num="-1"/>
      <POSITION_MARK Type="4" Start="5" End="6" Num="-1" Name="Ninth"/>
      <POSITION_MARK Type="4" Start="3" Num="-1"/>
      <POSITION_MARK Type="0" Start="4" Num="8"/>
      <POSITION_MARK Type="0" Start="-1" Num="2"/>
    </TRACK>
    <TRACK TrackID="x1" Name="Bad id" Location="file://localhost@DIR@/two.wav"/>
    <TRACK TrackID="3" Name="Same file" Location="file://localhost@DIR@/one.wav"/>
    <TRACK TrackID="4" Name="Notes" Location="file://localhost@DIR@/notes.txt"/>
    <TRACK TrackID="5" Name="No rate" Rating="51" DateAdded="2024-01-05" Location="file://localhost@DIR@/five.wav">
      <POSITION_MARK Type="0" Start="1" Num="0"/>
    </TRACK>
    <TRACK TrackID="6" Name="Accent" Rating="2" Location="file://localhost@DIR@/cafe%CC%81.wav"/>
    <TRACK TrackID="7" Name="Seven" Rating="300" Location="file://localhost@DIR@/seven.wav"/>
  </COLLECTION>
  <PLAYLISTS>
    <NODE Type="0" Name="ROOT" Count="3">
      <NODE Type="0" Name="Folder" Count="1">
        <NODE Name="a;b;" Type="1" KeyType="0" Entries="4">
          <TRACK Key="1"/><TRACK Key="2"/><TRACK Key="x"/><TRACK Key="6"/>
        </NODE>
      </NODE>
      <NODE Name="" Type="1" KeyType="0" Entries="0"/>
      <NODE Name="Odd" Type="2"/>
      <NODE Name="After" Type="1" KeyType="0" Entries="1"><TRACK Key="5"/></NODE>
    </NODE>
  </PLAYLISTS>
</DJ_PLAYLISTS>
)";

// Three entries: (a) 44.1 kHz with cues and a loop, (b) 48 kHz with a numeric audio id and a
// date of two parts, (c) a file that is not there. @DIR@ is the test's folder as the
// collection writes it ("/:" between the levels).
inline constexpr char kTraktorNml[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<NML VERSION="19"><HEAD COMPANY="www.native-instruments.com" PROGRAM="Traktor"></HEAD>
<MUSICFOLDERS></MUSICFOLDERS>
<COLLECTION ENTRIES="3">
<ENTRY MODIFIED_DATE="2024/2/1" TITLE="Alpha" ARTIST="Artist A" AUDIO_ID="AbCd">
<LOCATION DIR="@DIR@" FILE="a.wav" VOLUME=""></LOCATION>
<ALBUM TRACK="3" TITLE="Album A"></ALBUM>
<INFO BITRATE="320000" GENRE="House" RANKING="153" IMPORT_DATE="2024/1/5" PLAYTIME="200"></INFO>
<TEMPO BPM="125.7" BPM_QUALITY="100"></TEMPO>
<MUSICAL_KEY VALUE="21"></MUSICAL_KEY>
<CUE_V2 NAME="n.n." DISPL_ORDER="0" TYPE="0" START="1500" LEN="0" REPEATS="-1" HOTCUE="0"></CUE_V2>
<CUE_V2 NAME="Groove" DISPL_ORDER="0" TYPE="5" START="1000" LEN="500" REPEATS="-1" HOTCUE="1"></CUE_V2>
<CUE_V2 NAME="Far" TYPE="0" START="100" HOTCUE="8"></CUE_V2>
<CUE_V2 NAME="Odd" TYPE="6" START="100" HOTCUE="2"></CUE_V2>
</ENTRY>
<ENTRY TITLE="Beta" AUDIO_ID="12345">
<LOCATION DIR="@DIR@" FILE="b.wav" VOLUME=""></LOCATION>
<INFO IMPORT_DATE="2024/1" RANKING="50"></INFO>
<MUSICAL_KEY VALUE="24"></MUSICAL_KEY>
<CUE_V2 NAME="AutoGrid" TYPE="4" START="1000" HOTCUE="0"></CUE_V2>
</ENTRY>
<ENTRY TITLE="Gamma">
<LOCATION DIR="@DIR@" FILE="c.wav" VOLUME=""></LOCATION>
<CUE_V2 NAME="Lost" TYPE="0" START="1000" HOTCUE="0"></CUE_V2>
</ENTRY>
</COLLECTION>
<PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES COUNT="2">
<NODE TYPE="FOLDER" NAME="Sets"><SUBNODES COUNT="1">
<NODE TYPE="PLAYLIST" NAME="Warm"><PLAYLIST ENTRIES="2" TYPE="LIST" UUID="u1">
<ENTRY><PRIMARYKEY TYPE="TRACK" KEY="@DIR@a.wav"></PRIMARYKEY></ENTRY>
<ENTRY><PRIMARYKEY TYPE="TRACK" KEY="@DIR@b.wav"></PRIMARYKEY></ENTRY>
</PLAYLIST></NODE></SUBNODES></NODE>
<NODE TYPE="PLAYLIST" NAME="Nothing"><PLAYLIST ENTRIES="1" TYPE="LIST" UUID="u2">
<ENTRY><PRIMARYKEY TYPE="TRACK" KEY="/:nowhere/:x.wav"></PRIMARYKEY></ENTRY>
</PLAYLIST></NODE>
</SUBNODES></NODE></PLAYLISTS></NML>
)";

// Tracks: (101) rating then a computed one, (102) a rating past the scale, (103) the file of
// (101) again, (104) a missing file, (105) a text file, (106) an escaped space. Playlists: a
// folder and its child, "A;B", kinds 4 and 2, an invisible folder with a child, unknown ids.
inline constexpr char kITunesXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Major Version</key><integer>1</integer>
<key>Tracks</key><dict>
<key>101</key><dict><key>Track ID</key><integer>101</integer><key>Name</key><string>First</string>
<key>Total Time</key><integer>185999</integer><key>Rating</key><integer>80</integer>
<key>Rating Computed</key><true/><key>Date Added</key><date>2024-03-01T10:00:00Z</date>
<key>Location</key><string>file://@DIR@/it1.wav</string></dict>
<key>102</key><dict><key>Track ID</key><integer>102</integer><key>Name</key><string>Second</string>
<key>Rating</key><integer>101</integer><key>Location</key><string>file://@DIR@/it2.wav</string></dict>
<key>103</key><dict><key>Track ID</key><integer>103</integer><key>Location</key><string>file://@DIR@/it1.wav</string></dict>
<key>104</key><dict><key>Track ID</key><integer>104</integer><key>Location</key><string>file://@DIR@/gone.wav</string></dict>
<key>105</key><dict><key>Track ID</key><integer>105</integer><key>Location</key><string>file://@DIR@/notes.txt</string></dict>
<key>106</key><dict><key>Track ID</key><integer>106</integer><key>Name</key><string>Third</string>
<key>Location</key><string>file://@DIR@/it%203.wav</string></dict>
</dict>
<key>Playlists</key><array>
<dict><key>Name</key><string>Library</string><key>Master</key><true/><key>Visible</key><false/>
<key>Playlist Items</key><array><dict><key>Track ID</key><integer>101</integer></dict></array></dict>
<dict><key>Name</key><string>Crates</string><key>Playlist Persistent ID</key><string>P1</string><key>Folder</key><true/>
<key>Playlist Items</key><array><dict><key>Track ID</key><integer>101</integer></dict></array></dict>
<dict><key>Name</key><string>Deep</string><key>Parent Persistent ID</key><string>P1</string>
<key>Playlist Items</key><array><dict><key>Track ID</key><integer>103</integer></dict></array></dict>
<dict><key>Name</key><string>A;B</string><key>Playlist Items</key><array>
<dict><key>Track ID</key><integer>101</integer></dict><dict><key>Track ID</key><integer>106</integer></dict></array></dict>
<dict><key>Name</key><string>Music</string><key>Distinguished Kind</key><integer>4</integer>
<key>Playlist Items</key><array><dict><key>Track ID</key><integer>106</integer></dict></array></dict>
<dict><key>Name</key><string>Podcasts</string><key>Distinguished Kind</key><integer>2</integer>
<key>Playlist Items</key><array><dict><key>Track ID</key><integer>101</integer></dict></array></dict>
<dict><key>Name</key><string>Hidden</string><key>Playlist Persistent ID</key><string>P2</string><key>Folder</key><true/>
<key>Visible</key><false/><key>Playlist Items</key><array><dict><key>Track ID</key><integer>106</integer></dict></array></dict>
<dict><key>Name</key><string>Orphan</string><key>Parent Persistent ID</key><string>P2</string>
<key>Playlist Items</key><array><dict><key>Track ID</key><integer>106</integer></dict></array></dict>
<dict><key>Name</key><string>Unknown</string><key>Playlist Items</key><array>
<dict><key>Track ID</key><integer>999</integer></dict></array></dict>
</array></dict></plist>
)";

} // namespace libraryfiletest
