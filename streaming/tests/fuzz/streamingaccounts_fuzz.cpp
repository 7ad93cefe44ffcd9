// The remembered streaming accounts file as it lies on the internal storage, read as the
// accounts controller reads it at start-up. Whatever it holds, no password stays in what is
// kept, and what is written back reads back the same.

#include "core/tests/fuzz/FuzzSupport.h"

#include "core/util/OutsideJson.h"
#include "streaming/providers/StreamingAccountsFile.h"

#include <QJsonObject>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(Streaming::writeAccountsFile({}));
    seeds.add(Streaming::writeAccountsFile(
        {{"TIDAL", R"({"provider":"TIDAL","accessToken":"a1","refreshToken":"r1"})"},
         {"SoundCloud",
          R"({"access_token":"t","provider":"SoundCloud","configuration":{"quality":"HIGH"}})"}}));
    // As an earlier version wrote it: the password in the record.
    seeds.add(Streaming::writeAccountsFile(
        {{"TIDAL", R"({"provider":"TIDAL","username":"dj","password":"pw"})"},
         {"Beatport LINK",
          R"({"provider":"Beatport LINK","username":"me","password":"x","refreshToken":"r"})"}}));
    seeds.add(
        R"({"a": 5, "b": {"password": "nested"}, "c": "not json", "d": "{\"password\":1,\"password\":2}"})");
}

bool holdsPassword(const QString& record)
{
    return parseOutsideJson(record.toUtf8()).object().contains(QLatin1String("password"));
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
    const Streaming::StoredAccounts stored =
        Streaming::readAccountsFile(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    for (const QString& record : stored.accounts)
        qm25fuzz::check(!holdsPassword(record), "a password stays in a kept account");
    const Streaming::StoredAccounts again =
        Streaming::readAccountsFile(Streaming::writeAccountsFile(stored.accounts));
    qm25fuzz::check(again.accounts == stored.accounts, "the written accounts read back otherwise");
    qm25fuzz::check(!again.passwordsDropped, "the written accounts still hold a password");
    return 0;
}
