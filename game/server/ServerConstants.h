#pragma once
// Names that travel to the server: balance report contexts, event names and the event
// request's own members.

namespace skarvel {

struct StateChangeContext {
    static constexpr const char* FreeGift = "free-gift";
    static constexpr const char* RewardedAd = "rewarded-ad";
    static constexpr const char* CoinDoubler = "coin-doubler";
    static constexpr const char* Refuel = "refuel";
    static constexpr const char* DoubleEarnings = "double-earnings";
};

struct EventName {
    static constexpr const char* AdShow = "ad.show";
    static constexpr const char* RateAsked = "rate.asked";
    static constexpr const char* RateRated = "rate.rated";
    static constexpr const char* RateOpenedStore = "rate.openedStore";
};

struct RequestParameterName {
    static constexpr const char* UUID = "uuid";
    static constexpr const char* Event = "event";
    static constexpr const char* Value = "value";
};

}  // namespace skarvel
