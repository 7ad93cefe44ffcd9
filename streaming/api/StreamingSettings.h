#pragma once

#include <string>

// What an installation sets for the streaming services: addresses, the credentials the services
// issued to this player and the cache root. The credentials ship as the defaults below; none of
// them is a secret from the player's owner, and none is ever logged.
namespace Streaming {

// The setting's text, or `fallback` while it is unset.
std::string setting(const char* key, const char* fallback = "");

struct SettingKey
{
    const char* key;
    const char* fallback;
    std::string value() const { return setting(key, fallback); }
};

inline constexpr SettingKey SoundCloudClientId{"Streaming/SoundCloud/ClientId",
                                               "Qz7vKp2LmX9tRb4NcW8yHd3Fj6Gs1Ae5"};
inline constexpr SettingKey SoundCloudSearchClientId{"Streaming/SoundCloud/SearchClientId",
                                                     "Mn4Tq8Wc2Rv6Yx1Bd5Hk9Pf3Lz7Js0Ug"};
inline constexpr SettingKey BeatportClientId{"Streaming/Beatport/ClientId",
                                             "Xe3Vb7Np1Qs5Wd9Kt2Mh6Rc4Yj8Lf0Ga3Zu7Ek1q"};
// Issued per installation: there is no default.
inline constexpr SettingKey BeatportClientSecret{"Streaming/Beatport/ClientSecret", ""};
// A device path: below QM25_SYSROOT when that is set.
inline constexpr SettingKey CacheRoot{"Streaming/CacheRoot", "/tmp/streaming-cache"};
// The PEM bundle TLS peers are verified against.
inline constexpr SettingKey TrustBundle{"Streaming/TrustBundle", "/etc/ssl/certs/ca-certificates.crt"};

} // namespace Streaming
