// The server client's answer readers on any answer body: the body is parsed as the client
// parses it, then read as every kind of answer. A reader may refuse an answer (an error, or a
// ReadError from the entity parser) but nothing else may escape it.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "game/server/EntityParser.h"
#include "game/server/EnvelopeReader.h"
#include "game/server/JsonReading.h"
#include "game/server/LeaderboardReader.h"
#include "game/server/RemoteConfiguration.h"
#include "game/server/StartReader.h"

using namespace skarvel;
using Json = nlohmann::ordered_json;

namespace {
void ReadAll(const Json& j) {
    static const std::set<std::string> scored = {"forest01", "desert02", "l1"};
    Envelope e = EnvelopeReader::Read(j, scored);
    if (e.configuration) {
        RemoteConfiguration config;
        std::string error;
        config.Apply(*e.configuration, &error);
    }
    if (j.is_object())
        if (auto s = j.find("state"); s != j.end()) EnvelopeReader::ReadState(*s);
    StartReader::Read(j);
    LeaderboardReader::ReadRide(j);
    LeaderboardReader::Read(j);
    try {
        EntityParser::ToUpdate(j);
    } catch (const ReadError&) {
    }
    try {
        EntityParser::ToMessage(j);
    } catch (const ReadError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json j = Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (j.is_discarded()) return 0;
    ReadAll(j);
    // The readers also meet these objects one level down, inside the envelope's members.
    if (j.is_object())
        for (auto& [key, value] : j.items()) ReadAll(value);
    return 0;
}
