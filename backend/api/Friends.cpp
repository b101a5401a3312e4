// Friends: links made by invite codes and app links, and the gems friends earn for a player.
#include "backend/api/Handlers.h"

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {

// The invite code of an app link: a path of exactly "/i/<code>".
std::optional<std::string> InviteFromUrl(const std::string& url) {
    std::string_view u = url;
    auto scheme = u.find("://");
    if (scheme != std::string_view::npos) {
        u.remove_prefix(scheme + 3);
        auto slash = u.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        u.remove_prefix(slash);
    }
    auto cut = u.find_first_of("?#");
    if (cut != std::string_view::npos) u = u.substr(0, cut);
    if (u.rfind("/i/", 0) != 0) return std::nullopt;
    std::string_view code = u.substr(3);
    if (!IsInviteCode(code)) return std::nullopt;
    return std::string(code);
}

int64_t EarnedReward(Exchange& x, const st::FriendInfo& f) {
    const auto& r = x.cfg().friendReward;
    // Throwaway invitees earn nothing: a friend counts once they have a ranked ride.
    if (f.scores <= 0) return 0;
    int64_t e = r.onJoin + r.perScore * f.scores + r.perVehicle * f.vehicles;
    if (r.max > 0) e = std::min(e, r.max);
    return std::max<int64_t>(e, 0);
}

}  // namespace

ojson FriendsJson(Exchange& x, Connection& c, int64_t player) {
    ojson a = ojson::array();
    for (const auto& f : st::Friends(c, player))
        a.push_back({{"invite", f.invite},
                     {"nick", f.nick},
                     {"vehicles", f.vehicles},
                     {"scores", f.scores},
                     {"reward", std::max<int64_t>(EarnedReward(x, f) - f.claimed, 0)}});
    return a;
}

void LinkByUrl(Exchange& x, Connection& c, const st::Profile& p, const std::string& url) {
    auto code = InviteFromUrl(url);
    if (!code) return;
    auto owner = st::InviteOwner(c, *code);
    if (!owner || *owner == p.id) return;
    st::LinkFriends(c, p.id, *owner, x.now);
}

Response HandleFriendReward(Exchange& x, const PathParams& params) {
    const std::string invite = params["invite"];
    Identity id = x.identity();
    if (!IsInviteCode(invite)) Fail(404, "no such friend");
    ojson out = x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id, true);  // one claim at a time per player: the daily cap holds
        auto f = st::Friend(c, p.id, invite);
        if (!f) Fail(404, "no such friend");
        int64_t earned = EarnedReward(x, *f);
        bool success = false;
        // What the daily cap leaves waiting is collected on a later day.
        int64_t day = x.now / 86400, perDay = x.cfg().friendReward.perDay;
        int64_t gems = earned - f->claimed;
        if (perDay > 0) gems = std::min(gems, perDay - st::RewardsOnDay(c, p.id, day));
        // Compare-and-set on the claimed amount: of concurrent claims exactly one wins.
        if (gems > 0 && st::ClaimReward(c, p.id, f->player, f->claimed, f->claimed + gems)) {
            st::AddBalance(c, p.id, gems, 0);
            if (perDay > 0) st::AddRewardsOnDay(c, p.id, day, gems);
            success = true;
        }
        ojson o;
        o["friends"] = FriendsJson(x, c, p.id);
        o["success"] = success;
        return o;
    });
    return JsonAnswer(out);
}

}  // namespace skarvel::backend::api
