#include "game/server/LeaderboardReader.h"

#include "game/server/JsonReading.h"

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;

template <class Target>
void ReadAvatarDetails(Target& target, const Json& o) {
    if (auto url = read::OptionalText(o, "avatarUrl")) target.SetAvatarUrl(*url);
    const Json& bg = read::Array(read::Required(o, "avatarBackground"), "avatarBackground");
    if (bg.size() < 3) throw ReadError("\"avatarBackground\" needs three numbers");
    target.SetAvatarBackgroundColor(Color(read::LenientFloat(bg[0], "avatarBackground"),
                                          read::LenientFloat(bg[1], "avatarBackground"),
                                          read::LenientFloat(bg[2], "avatarBackground"), 1.0f));
}

void ReadInto(const Json& info, LeaderboardAnswer& out) {
    read::Object(info, "leaderboard");
    Leaderboard& board = out.board;
    board.level = read::Text(read::Required(info, "level"), "level");
    board.scope = read::Text(read::Required(info, "scope"), "scope");
    board.status = Leaderboard::Status::Ready;
    board.country = read::OptionalText(info, "country");

    std::vector<Leaderboard::Row> rows;
    for (const Json& o : read::Array(read::Required(info, "rows"), "rows")) {
        read::Object(o, "rows");
        Leaderboard::Row row;
        row.rank = read::LenientInt32(read::Required(o, "rank"), "rank");
        row.nick = read::Text(read::Required(o, "nick"), "nick");
        row.vehicle = read::OptionalText(o, "vehicle");
        row.distance = read::LenientInt32(read::Required(o, "distance"), "distance");
        row.time = read::LenientFloat(read::Required(o, "time"), "time");
        if (const Json* f = read::Find(o, "finished")) row.finished = read::StrictBool(*f, "finished");
        row.highlighted = read::StrictBool(read::Required(o, "highlighted"), "highlighted");
        ReadAvatarDetails(row, o);
        rows.push_back(std::move(row));
    }
    board.rows = std::move(rows);

    if (const Json* rank = read::Find(info, "rank")) {
        read::Object(*rank, "rank");
        LeaderboardAnswer::OwnRank own;
        own.rank = read::StrictInt32(read::Required(*rank, "rank"), "rank");
        own.flag = read::StrictBool(read::Required(*rank, "flag"), "flag");
        out.rank = own;
    }

    if (const Json* g = read::Find(info, "ghost")) {
        read::Object(*g, "ghost");
        GhostMetadata m;
        m.level = read::Text(read::Required(*g, "level"), "level");
        auto ride = Guid::Parse(read::Text(read::Required(*g, "ride"), "ride"));
        if (!ride) throw ReadError("\"ride\" is not a UUID");
        m.ride = *ride;
        m.url = read::Text(read::Required(*g, "url"), "url");
        m.distance = read::LenientInt32(read::Required(*g, "distance"), "distance");
        m.time = read::LenientFloat(read::Required(*g, "time"), "time");
        if (const Json* p = read::Find(*g, "progress")) m.progress = read::LenientFloat(*p, "progress");
        m.nick = read::OptionalText(*g, "nick");
        m.id = read::OptionalText(*g, "id");
        if (const Json* pb = read::Find(*g, "personalBest")) m.personalBest = read::StrictBool(*pb, "personalBest");
        // The player's own best keeps no avatar details, whatever the object carries.
        if (!m.personalBest) ReadAvatarDetails(m, *g);
        out.ghost = std::move(m);
    }
}

}  // namespace

LeaderboardAnswer LeaderboardReader::Read(const Json& info) {
    LeaderboardAnswer out;
    out.error = read::Faults([&] { ReadInto(info, out); });
    return out;
}

RideAnswer LeaderboardReader::ReadRide(const Json& answer) {
    RideAnswer out;
    out.error = read::Faults([&] {
        const Json& board = read::Object(read::Required(answer, "leaderboard"), "leaderboard");
        out.leaderboard = Read(board);
        if (!out.leaderboard->ok()) return;
        out.upload = read::StrictBool(read::Required(answer, "upload"), "upload");
    });
    return out;
}

}  // namespace skarvel
