/*
 * Reads fixtures and scratch files, converts records between stream bytes and canonical JSON, and
 * compares JSON texts by value. A RecordKind hides the codec: dump goes from bytes through
 * FromNrbf to ToJson, and write goes from text through FromJson to ToNrbf, both stopping at the
 * first failure with an error text. Tests reach the kinds through AllKinds or, from a fixture's
 * name, through KindFor. The file helpers report failures to the running test themselves, so they
 * are meant to be called from within one.
 */
#pragma once
// Shared by the record tests: fixture files, scratch folders, sample records, comparing
// canonical JSON by value.
#include "engine/serialization/CanonicalJson.h"
#include "engine/serialization/RecordCodec.h"
#include "game/core/PlayerDataCodec.h"
#include "game/ghosts/GhostMetadataCodec.h"
#include "game/server/RemoteConfigurationCodec.h"
#include "tests/testkit/Scratch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace skarvel::testing {

inline std::string FixturePath(const std::string& name) {
    return std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/nrbf/" + name;
}

// A file that cannot be read is recorded as a test failure and gives an empty vector, so the
// caller carries on and may report further mismatches.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::string error;
    auto bytes = records::ReadFile(path, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// The bytes are taken over unchanged, line ends and nuls included, which exact text comparisons
// depend on.
inline std::string FileText(const std::string& path) {
    auto b = FileBytes(path);
    return std::string(b.begin(), b.end());
}

// A failed ASSERT returns only from this function: the test is marked as failed, but the caller
// goes on.
inline void WriteText(const std::string& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(records::WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &error)) << error;
}

// The record tests' scratch folders.
struct TempDir : testkit::ScratchDir {
    TempDir() : testkit::ScratchDir("records") {}
};

// One stored record kind behind a common face, for tests that go over all three. The profile
// is taken in the file's own form, nulls kept, as the tool takes it.
struct RecordKind {
    std::string name;  // as the tool and the oracle name it
    std::function<std::optional<std::string>(std::span<const uint8_t>, std::string*)> dump;
    std::function<std::optional<std::vector<uint8_t>>(std::string_view, std::string*)> write;
};

// Codec must offer static FromNrbf, ToJson, FromJson and ToNrbf. The lambdas capture nothing, so a
// RecordKind can be copied freely.
template <class Codec>
RecordKind KindOf(std::string name) {
    return {std::move(name),
            [](std::span<const uint8_t> bytes, std::string* error) -> std::optional<std::string> {
                auto r = Codec::FromNrbf(bytes, error);
                if (!r) return std::nullopt;
                return Codec::ToJson(*r);
            },
            [](std::string_view json, std::string* error) -> std::optional<std::vector<uint8_t>> {
                auto r = Codec::FromJson(json, error);
                if (!r) return std::nullopt;
                return Codec::ToNrbf(*r, error);
            }};
}

inline const std::vector<RecordKind>& AllKinds() {
    // Built on the first call and kept until the program ends, so references and pointers to its
    // elements stay valid. The profile has to stay first, as KindFor falls back to element 0.
    static const std::vector<RecordKind> kinds = {KindOf<PlayerDataRecordCodec>("profile"), KindOf<GhostMetadataCodec>("metadata"),
                                                  KindOf<RemoteConfigurationCodec>("config")};
    return kinds;
}

inline const RecordKind& KindFor(const std::string& fixture) {
    // rfind with position 0 matches only at the start: "metadata-server" gives "metadata", and a
    // name that merely contains it does not.
    for (const auto& k : AllKinds())
        if (fixture.rfind(k.name, 0) == 0) return k;
    return AllKinds()[0];
}

// Equal by value: numbers compared as Singles by their bits (any NaN equals any NaN), so
// that "0.1" and "0.10000000149011612" agree while 0 and -0 do not.
inline bool SameJson(const canonical::Json& a, const canonical::Json& b, std::string& where) {
    if (a.is_number() && b.is_number()) {
        // Two integers are compared exactly, since as Singles 16777216 and 16777217 would be the
        // same. If only one is an integer, both are turned into Singles, so 3 equals 3.0.
        if (a.is_number_integer() && b.is_number_integer()) {
            if (a == b) return true;
        } else {
            float x = static_cast<float>(a.get<double>()), y = static_cast<float>(b.get<double>());
            if (std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y) || (std::isnan(x) && std::isnan(y))) return true;
        }
        where = a.dump() + " vs " + b.dump();
        return false;
    }
    // Numbers have been dealt with above, so an integer against a fraction does not count as a
    // difference of type.
    if (a.type() != b.type()) {
        where = a.dump() + " vs " + b.dump();
        return false;
    }
    if (a.is_object()) {
        // The sizes must agree before the loop, which moves both iterators but tests only the
        // first for its end.
        if (a.size() != b.size()) {
            where = "objects of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " members";
            return false;
        }
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib) {
            // Keys are compared by position, so the same members met in another order count as
            // different.
            if (ia.key() != ib.key()) {
                where = "member " + ia.key() + " vs " + ib.key();
                return false;
            }
            // Each level puts its own key or index in front on the way out, so the text reads from
            // the outside in, such as "bestScores: ice02: 1 vs 2".
            if (!SameJson(*ia, *ib, where)) {
                where = ia.key() + ": " + where;
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            where = "arrays of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i)
            if (!SameJson(a[i], b[i], where)) {
                where = "[" + std::to_string(i) + "]: " + where;
                return false;
            }
        return true;
    }
    // Strings, bools and nulls end up here.
    if (a != b) where = a.dump() + " vs " + b.dump();
    return a == b;
}

inline ::testing::AssertionResult SameJsonText(const std::string& a, const std::string& b) {
    std::string error;
    auto ja = canonical::Parse(a, &error);
    // Text that does not parse is a failure of its own, and the message says which side it was.
    if (!ja) return ::testing::AssertionFailure() << "first: " << error;
    auto jb = canonical::Parse(b, &error);
    if (!jb) return ::testing::AssertionFailure() << "second: " << error;
    std::string where;
    if (SameJson(*ja, *jb, where)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "differ at " << where;
}

// A played profile of some size: vehicles with upgrades and distances, levels with scores,
// every fifth level open without a score (the shared NONE).
inline PlayerData SampleProfile(int levels, int vehicles) {
    PlayerData p;
    p.guid = *Guid::Parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    p.deviceUuid = *Guid::Parse("c1a2b3d4-e5f6-4789-9abc-def012345678");
    p.playerId = 4817;
    p.invite = "K7Q2ZP";
    p.nick = "Ørjan «Turbo» Đurić";
    p.country = "NO";
    p.coins = 123456;
    p.jams = 78;
    for (int v = 0; v < vehicles; ++v) {
        std::string id = "vehicle" + std::to_string(v);
        p.unlockedVehicles.push_back(id);
        // The levels stay within 0 to 11 by wrapping round: vehicle 10 gets {10, 11, 0, 1}.
        p.equippedUpgradeLevels[id] = {v % 12, (v + 1) % 12, (v + 2) % 12, (v + 3) % 12};
        p.availableUpgradeLevels[id] = {11, 11, v % 12, 1};
        // The product is formed in 64 bits. From vehicle 18 on it is above the Int32 range, at
        // 2222222202, so larger samples also test wide numbers.
        p.totalDistances[id] = int64_t{v} * 123456789;
    }
    for (int l = 0; l < levels; ++l) {
        std::string id = "world" + std::to_string(l / 10) + "-level" + std::to_string(l % 10);
        // Levels 4, 9, 14 and so on take this branch, and the continue leaves them without a best
        // distance too.
        if (l % 5 == 4) {
            p.bestScores[id] = PlayerData::Score::NONE;
            continue;
        }
        // Level 42 is "world4-level2" and gets 0.42, true, 4242 and about 67.54, then Rank 42 and
        // a set Flag. The values depend only on the level number, so two calls with the same sizes
        // give equal profiles.
        PlayerData::Score s(static_cast<float>(l % 100) / 100.0f, l % 3 == 0, l * 101, 10.0f + static_cast<float>(l) * 1.37f);
        s.Rank = l;
        s.Flag = l % 7 == 0;
        p.bestScores[id] = s;
        p.bestDistances[id] = l * 101;
    }
    p.coinDoublerValidTimestamp = 1767225600;
    p.lastFreeGiftTimestamp = 1767139200;
    return p;
}

}  // namespace skarvel::testing
