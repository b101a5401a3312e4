// The answer readers on JSON alone: what each reads, where a fault stops it, and that what
// came before the fault is kept for applying.
#include <gtest/gtest.h>

#include <functional>

#include "game/server/EnvelopeReader.h"
#include "game/server/LeaderboardReader.h"
#include "game/server/StartReader.h"

using namespace skarvel;
using Json = nlohmann::ordered_json;

namespace {

// Feeds parsed JSON straight to EnvelopeReader, LeaderboardReader and StartReader and looks only
// at the structs they return; no client is created. Each test is a table of answers, mostly paired
// with a part of the expected fault text, or null for an answer that reads through, and an
// optional check of the fields. A loop at the end of the test parses each row, calls the reader
// once, compares the fault and then looks at the fields, so a row can also test what was kept from
// before a fault. Rows share no state and can be reordered freely.
struct EnvelopeCase {
    const char* answer;
    std::set<std::string> scored;  // levels the player has a best score on
    const char* error;             // a part of the fault's text; null: read through
    // Runs after the fault has been compared, on broken answers too. Null when the fault's text is
    // all the row tests.
    std::function<void(const Envelope&)> check;
};

// The order is the reader's own, not that of the JSON text: uuid is read before nick even where
// nick is written first. A fault leaves the section it hits unset, apart from profile and state,
// which come back as far as read with complete false. Sections that follow the fault stay unset
// even if they are valid.
TEST(EnvelopeReader, ReadsInOrderAndStopsAtTheFirstFault) {
    const EnvelopeCase cases[] = {
        {R"({"profile": {"uuid": "0A1B2C3D-0000-4000-8000-00000000000F", "playerId": 77, "invite": "INV",
                         "nick": null, "country": "DE", "coinDoublerValid": 2000000000},
             "configuration": {"freeGift": 2, "unknown": true},
             "accounts": [{"provider": "facebook", "id": "1"}, {"provider": "facebook", "id": "2"}],
             "levels": {"l1": {"rank": 4, "flag": true}, "l2": {"rank": 9}, "l3": {"price": {"jams": 5, "coins": 7}}},
             "friends": [{"invite": "A", "nick": 5, "vehicles": 2.5, "scores": "3", "reward": 5}],
             "update": {"changelog": ["one", 2], "bonus": 5},
             "message": {"title": "T", "messages": ["m"]},
             "somethingElse": 1})",
         {"l1"}, nullptr,
         [](const Envelope& e) {
             // ASSERT, because the lines below dereference the profile. Inside the lambda it only
             // leaves the lambda, so the remaining rows still run.
             ASSERT_TRUE(e.profile && e.profile->complete);
             // Sent in upper case, given back in lower case: compare UUIDs as parsed values, not
             // with the text of the answer.
             EXPECT_EQ(e.profile->uuid->ToString(), "0a1b2c3d-0000-4000-8000-00000000000f");
             EXPECT_EQ(e.profile->playerId, 77);
             EXPECT_EQ(e.profile->invite, std::optional<std::string>("INV"));
             // Two optionals, one inside the other: the outer says whether the member was there,
             // the inner holds the text. A plain optional could not tell null from a missing nick.
             ASSERT_TRUE(e.profile->nick);  // present, and null: cleared
             EXPECT_FALSE(*e.profile->nick);
             EXPECT_EQ(e.profile->coinDoublerValid, 2000000000);
             // The key "unknown" beside it, with a boolean value, is not a fault.
             EXPECT_EQ(e.configuration->at("freeGift"), 2);
             EXPECT_EQ(e.accounts->at("facebook"), "2");  // a later entry wins
             // No state in this answer, and that is the condition for the ranks below to be read
             // at all.
             EXPECT_FALSE(e.state);
             ASSERT_TRUE(e.levels);
             ASSERT_EQ(e.levels->ranks.size(), 1u);  // only scored levels
             EXPECT_EQ(e.levels->ranks[0].first, "l1");
             // Rank first, then flag.
             EXPECT_EQ(e.levels->ranks[0].second, std::make_pair(4, true));
             // Prices do not depend on scores: l3 is not among the scored levels and still gets
             // its price. The answer's "jams" end up in Gems.
             EXPECT_EQ(e.levels->prices.at("l3").Gems, 5);
             EXPECT_EQ(e.levels->prices.at("l3").Coins, 7);
             // Friend fields are converted where profile fields would fault: nick 5, vehicles 2.5
             // and scores "3" all pass. A missing member is still a fault, as the row without
             // "reward" shows.
             ASSERT_EQ(e.friends->size(), 1u);
             EXPECT_EQ((*e.friends)[0].nick, "");  // not text: absent
             EXPECT_EQ((*e.friends)[0].vehicles, 2);  // halves to even
             // The number 2 in the list is turned into the text "2".
             EXPECT_EQ(e.update->changelog, (std::vector<std::string>{"one", "2"}));
             // A message may lack its url, but not its title.
             EXPECT_FALSE(e.message->url);
         }},
        // With a state in the same answer no rank is read, so a broken one is no fault.
        {R"({"state": {"jams": 1, "coins": 2, "scores": {"l1": {"distance": 5, "time": 1.5}}, "vehicles": {"rusty": [2, 3]}},
             "levels": {"l1": {"rank": "first"}}})",
         {"l1"}, nullptr,
         [](const Envelope& e) {
             ASSERT_TRUE(e.state && e.state->complete);
             EXPECT_EQ(e.state->jams, 1);
             // The time of a state's score must be written with a decimal point: 1.5 passes here,
             // while 61 is the fault in the last row.
             EXPECT_EQ(e.state->scores->at("l1").Distance, 5);
             ASSERT_EQ(e.state->vehicles.size(), 1u);
             // A list shorter than four is returned as it was sent, not padded.
             EXPECT_EQ(e.state->vehicles[0].second, (std::vector<int32_t>{2, 3}));
             // The levels section itself was read; just its ranks were skipped.
             EXPECT_TRUE(e.levels->ranks.empty());
         }},
        // Nor for a level without a score; for a scored level it is.
        {R"({"levels": {"l9": {"rank": "first"}}})", {"l1"}, nullptr,
         [](const Envelope& e) { EXPECT_TRUE(e.levels && e.levels->ranks.empty()); }},
        {R"({"levels": {"l1": {"rank": "first"}}})", {"l1"}, "\"rank\" is not an integer",
         [](const Envelope& e) { EXPECT_FALSE(e.levels); }},
        // Missing members.
        {R"({"profile": {"nick": "B"}, "accounts": [{"provider": "p"}], "friends": []})", {}, "missing \"id\"",
         [](const Envelope& e) {
             // Complete means read without a fault, not that every member was there: this profile
             // has only a nick.
             EXPECT_TRUE(e.profile && e.profile->complete);
             // One entry without an id drops the whole list.
             EXPECT_FALSE(e.accounts);
             EXPECT_FALSE(e.friends);  // after the fault: not read
         }},
        {R"({"friends": [{"invite": "I", "nick": "N", "vehicles": 1, "scores": 1}]})", {}, "missing \"reward\"",
         [](const Envelope& e) { EXPECT_FALSE(e.friends); }},
        {R"({"message": {"messages": []}})", {}, "missing \"title\"", [](const Envelope& e) { EXPECT_FALSE(e.message); }},
        {R"({"state": {"jams": 5, "coins": 1, "vehicles": {}}})", {}, "missing \"scores\"",
         [](const Envelope& e) {
             ASSERT_TRUE(e.state);
             EXPECT_FALSE(e.state->complete);
             EXPECT_EQ(e.state->jams, 5);  // read before the fault
             // Unset, not empty: a "scores" that is present but holds no levels gives a set value,
             // as in the row with too many upgrade levels.
             EXPECT_FALSE(e.state->scores);
         }},
        // Wrong kinds.
        {R"([])", {}, "not a JSON object", [](const Envelope& e) { EXPECT_FALSE(e.profile); }},
        {R"({"profile": {"playerId": 12, "nick": "A", "coinDoublerValid": "soon"}, "accounts": []})", {},
         "\"coinDoublerValid\" is not an integer",
         [](const Envelope& e) {
             ASSERT_TRUE(e.profile);
             EXPECT_FALSE(e.profile->complete);  // applied as far as read, not saved
             EXPECT_EQ(e.profile->playerId, 12);
             EXPECT_EQ(e.profile->nick, std::optional<std::string>("A"));
             // A valid section, left unread because the profile before it broke.
             EXPECT_FALSE(e.accounts);
         }},
        {R"({"profile": {"nick": "X", "uuid": "not-a-uuid"}})", {}, "not a UUID",
         [](const Envelope& e) { EXPECT_FALSE(e.profile->nick); }},  // uuid is read first
        {R"({"configuration": [1]})", {}, "\"configuration\" is not an object",
         [](const Envelope& e) { EXPECT_FALSE(e.configuration); }},
        {R"({"levels": {"l3": {"price": 3}}})", {}, "\"price\" is not an object", nullptr},
        {R"({"state": {"jams": 7, "coins": 1, "scores": {}, "vehicles": {"a": [1], "b": [1, 1, 1, 1, 1]}}})", {},
         "more than four upgrade levels",
         [](const Envelope& e) {
             // Vehicle "b", the one at fault, is in the list too.
             ASSERT_EQ(e.state->vehicles.size(), 2u);  // as far as read
             // Of its five values the first four are kept; the fifth raises the fault.
             EXPECT_EQ(e.state->vehicles[1].second.size(), 4u);
             EXPECT_TRUE(e.state->scores);
             // The same text is on the state and on the envelope, so the state's own error can be
             // used without the envelope.
             EXPECT_EQ(e.state->error, e.error);
         }},
        {R"({"state": {"jams": 6, "coins": 1, "scores": {"l1": {"time": 61}}, "vehicles": {}}})", {},
         "\"time\" is not a number with a decimal point", [](const Envelope& e) { EXPECT_FALSE(e.state->scores); }},
    };
    for (const auto& c : cases) {
        // The rows have no names, so a failure prints the answer that caused it.
        SCOPED_TRACE(c.answer);
        Envelope e = EnvelopeReader::Read(Json::parse(c.answer), c.scored);
        // Only a part has to match, so the text around it may change without breaking the rows.
        if (c.error) EXPECT_NE(e.error.find(c.error), std::string::npos) << e.error;
        else EXPECT_TRUE(e.ok()) << e.error;
        if (c.check) c.check(e);
    }
}

// Like EnvelopeCase but with no scored levels, since this reader takes the JSON alone. A null
// error means the answer reads through; a null check means only the fault's text matters.
struct LeaderboardCase {
    const char* answer;
    const char* error;
    std::function<void(const LeaderboardAnswer&)> check;
};

// The reader goes through rows, then rank, then ghost. A fault in the rows therefore leaves the
// rank unset, while a fault in the ghost keeps the rank already read.
TEST(LeaderboardReader, ReadsBoardRankAndGhost) {
    const LeaderboardCase cases[] = {
        {R"({"level": "l1", "scope": "global", "country": "DE",
             "rows": [{"rank": 1, "nick": "A", "distance": 10.5, "time": 3, "highlighted": true, "avatarBackground": [0.5, 1, 0]},
                      {"rank": 2, "nick": "B", "vehicle": "rusty", "distance": 9, "time": 3.5, "finished": true,
                       "highlighted": false, "avatarUrl": "http://a/p.png", "avatarBackground": [0, 0, 1, 0.2]}],
             "rank": {"rank": 7, "flag": false},
             "ghost": {"level": "l1", "ride": "11111111-2222-4333-8444-555555555555", "url": "http://g/1.ghost",
                       "distance": 50, "time": 12.5, "nick": "Zed", "avatarUrl": "http://a/z.png", "avatarBackground": [1, 0, 0]}})",
         nullptr,
         [](const LeaderboardAnswer& a) {
             EXPECT_EQ(a.board.level, "l1");
             // Set by the reader; the answer has no status member.
             EXPECT_EQ(a.board.status, Leaderboard::Status::Ready);
             EXPECT_EQ(a.board.country, "DE");
             ASSERT_EQ(a.board.rows->size(), 2u);
             // A fractional distance is accepted and made whole, 10.5 giving 10. Time may be a
             // plain 3 here, unlike in a state's scores.
             EXPECT_EQ((*a.board.rows)[0].distance, 10);
             // A missing "finished" counts as false, whereas "highlighted" must be a real boolean.
             EXPECT_FALSE((*a.board.rows)[0].finished);
             // Three numbers are enough; alpha is filled in as 1.
             EXPECT_EQ((*a.board.rows)[0].avatarBackgroundColor, Color(0.5f, 1.0f, 0.0f, 1.0f));
             // A fourth number is ignored: 0.2 was sent, and alpha is still 1.
             EXPECT_EQ((*a.board.rows)[1].avatarBackgroundColor.a, 1.0f);
             EXPECT_EQ((*a.board.rows)[1].vehicle, "rusty");
             EXPECT_EQ(a.rank->rank, 7);
             ASSERT_TRUE(a.ghost);
             EXPECT_EQ(a.ghost->ride.ToString(), "11111111-2222-4333-8444-555555555555");
             // Without "personalBest" the ghost counts as another player's, which makes its avatar
             // colour required.
             EXPECT_FALSE(a.ghost->personalBest);
             EXPECT_EQ(a.ghost->progress, 0.0f);
             EXPECT_EQ(a.ghost->avatarUrl, "http://a/z.png");
             EXPECT_EQ(a.ghost->avatarBackgroundColor, Color(1, 0, 0, 1));
         }},
        // The player's own best keeps no avatar details and needs no colour.
        {R"({"level": "l1", "scope": "friends", "rows": [],
             "ghost": {"level": "l1", "ride": "11111111-2222-4333-8444-555555555555", "url": "u", "distance": 5,
                       "time": 1, "progress": 0.25, "personalBest": true, "avatarUrl": "http://a/x.png"}})",
         nullptr,
         [](const LeaderboardAnswer& a) {
             EXPECT_TRUE(a.ghost->personalBest);
             EXPECT_FALSE(a.ghost->avatarUrl);
             EXPECT_EQ(a.ghost->progress, 0.25f);
         }},
        // Missing members.
        {R"({"level": "l1", "scope": "global"})", "missing \"rows\"", nullptr},
        {R"({"scope": "global", "rows": []})", "missing \"level\"", nullptr},
        {R"({"level": "l1", "scope": "c", "rows": [{"rank": 1, "nick": "A", "distance": 1, "time": 1, "highlighted": true}],
             "rank": {"rank": 1, "flag": true}})",
         "missing \"avatarBackground\"",
         [](const LeaderboardAnswer& a) {
             // Unset rather than empty or partial: one row without a colour drops them all.
             EXPECT_FALSE(a.board.rows);
             EXPECT_FALSE(a.rank);  // after the rows: not read
         }},
        {R"({"level": "l2", "scope": "global", "rows": [], "rank": {"rank": 3, "flag": true},
             "ghost": {"level": "l2", "ride": "11111111-2222-4333-8444-555555555556", "url": "u", "distance": 50, "time": 12.5}})",
         "missing \"avatarBackground\"",
         [](const LeaderboardAnswer& a) {
             EXPECT_EQ(a.rank->rank, 3);  // before the fault: kept
             // Its "personalBest" is missing, so the missing colour is a fault and no ghost is
             // returned.
             EXPECT_FALSE(a.ghost);
         }},
        {R"({"level": "l1", "scope": "g", "rows": [], "rank": {"rank": 3}})", "missing \"flag\"", nullptr},
        // Wrong kinds.
        {R"({"level": "l1", "scope": "c", "rows": [{"rank": 1, "nick": "A", "distance": 1, "time": 1, "highlighted": 1,
             "avatarBackground": [0, 0, 0]}]})",
         "\"highlighted\" is not a boolean", nullptr},
        {R"({"level": "l1", "scope": "c", "rows": [{"rank": 1, "nick": "A", "distance": 1, "time": 1, "highlighted": true,
             "avatarBackground": [0, 0]}]})",
         "needs three numbers", nullptr},
        {R"({"level": "l1", "scope": "c", "rows": {}})", "\"rows\" is not an array", nullptr},
        {R"({"level": 5, "scope": "c", "rows": []})", "\"level\" is not text", nullptr},
        {R"({"level": "l1", "scope": "g", "rows": [], "rank": {"rank": 1.0, "flag": true}})", "\"rank\" is not an integer", nullptr},
        {R"({"level": "l1", "scope": "g", "rows": [],
             "ghost": {"level": "l1", "ride": "nope", "url": "u", "distance": 1, "time": 1, "personalBest": true}})",
         "\"ride\" is not a UUID", [](const LeaderboardAnswer& a) { EXPECT_FALSE(a.ghost); }},
        {R"([1])", "\"leaderboard\" is not an object", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The fault for an answer that is no object calls it "leaderboard", although nothing in
        // the answer has that name.
        LeaderboardAnswer a = LeaderboardReader::Read(Json::parse(c.answer));
        if (c.error) EXPECT_NE(a.error.find(c.error), std::string::npos) << a.error;
        else EXPECT_TRUE(a.ok()) << a.error;
        if (c.check) c.check(a);
    }
}

// Upload is true only if the board read through and the member is literally true. A missing upload
// and a 1 are faults, yet the board read before them is still returned.
TEST(LeaderboardReader, RideAnswerWantsABoardAndAStrictUpload) {
    // The least that reads through: level, scope and rows. Country, rank and ghost may be missing.
    const char* board = R"({"level": "l1", "scope": "global", "rows": []})";
    struct Case {
        std::string answer;
        // hasBoard is also true for a board that stopped at a fault of its own, such as one with a
        // level only; a leaderboard that is not an object gives none.
        bool ok, hasBoard, upload;
    } cases[] = {
        {std::string(R"({"leaderboard": )") + board + R"(, "upload": true})", true, true, true},
        {std::string(R"({"leaderboard": )") + board + R"(, "upload": false})", true, true, false},
        {std::string(R"({"leaderboard": )") + board + "}", false, true, false},  // the board still counts
        {std::string(R"({"leaderboard": )") + board + R"(, "upload": 1})", false, true, false},
        {R"({"upload": true})", false, false, false},
        {R"({"leaderboard": [], "upload": true})", false, false, false},
        {R"({"leaderboard": {"level": "l1"}, "upload": true})", false, true, false},  // its own fault: no upload
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        RideAnswer a = LeaderboardReader::ReadRide(Json::parse(c.answer));
        EXPECT_EQ(a.ok(), c.ok);
        EXPECT_EQ(a.leaderboard.has_value(), c.hasBoard);
        EXPECT_EQ(a.upload, c.upload);
    }
}

// A gift that is missing or not an object means no gift and is no fault. Inside a gift only jams
// that cannot be made a number are one.
TEST(StartReader, GiftOrNone) {
    struct Case {
        const char* answer;
        bool ok;
        const char* message;
        // Text with a number in it counts, so "3" gives 3; "lots" is a fault and leaves 0.
        int32_t jams;
    } cases[] = {
        {R"({})", true, "", 0},
        {R"({"gift": {"message": "Welcome!", "jams": 10}})", true, "Welcome!", 10},
        {R"({"gift": {"jams": 2.5}})", true, "", 2},       // lenient, halves to even
        {R"({"gift": "soon"})", true, "", 0},              // not an object: no gift
        {R"({"gift": {"message": 5, "jams": "3"}})", true, "", 3},
        {R"({"gift": {"jams": "lots"}})", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        StartAnswer a = StartReader::Read(Json::parse(c.answer));
        EXPECT_EQ(a.ok(), c.ok) << a.error;
        // Checked for the faulty row as well: there the gift keeps its empty message and zero
        // jams.
        EXPECT_EQ(a.gift.message, c.message);
        EXPECT_EQ(a.gift.jams, c.jams);
    }
}

}  // namespace
