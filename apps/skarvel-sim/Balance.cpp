#include "apps/skarvel-sim/Balance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skarvel::balance {

double Cell::Rate(const std::string& reason) const {
    if (rides.empty()) return 0.0;
    int n = 0;
    for (const RideOutcome& r : rides) n += r.reason == reason;
    return double(n) / double(rides.size());
}

std::optional<double> Cell::finishTime() const {
    double sum = 0;
    int n = 0;
    for (const RideOutcome& r : rides)
        if (r.reason == "finish") {
            sum += r.time;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return sum / n;
}

double Cell::coins() const {
    if (rides.empty()) return 0.0;
    double sum = 0;
    for (const RideOutcome& r : rides) sum += r.coins;
    return sum / double(rides.size());
}

long long Economy::Cost(const VehicleInfo& vehicle, int from, int to) const {
    const long long base = priceDivider > 0 ? vehicle.price / priceDivider : 0;
    long long total = 0;
    for (int level = from + 1; level <= to; ++level) {
        const int index = level - 2;
        if (index < 0 || index >= int(priceFactors.size())) continue;
        total += base * priceFactors[size_t(index)];
    }
    return total * upgradeLines;
}

namespace {

std::string Fixed(double v, int places) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", places, v);
    return b;
}

std::string Pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

Report Analyse(const Sweep& sweep, const Economy& economy, const Rules& rules) {
    Report report;
    nlohmann::ordered_json& out = report.json;
    auto cellOf = [&](const std::string& level, const std::string& vehicle, int upgrade) -> const Cell* {
        auto l = sweep.cells.find(level);
        if (l == sweep.cells.end()) return nullptr;
        auto v = l->second.find(vehicle);
        if (v == l->second.end()) return nullptr;
        auto u = v->second.find(upgrade);
        return u == v->second.end() ? nullptr : &u->second;
    };
    // The lowest upgrade level at which a vehicle finishes a level.
    auto lowest = [&](const std::string& level, const std::string& vehicle) -> std::optional<int> {
        for (int u : sweep.upgrades)
            if (const Cell* c = cellOf(level, vehicle, u); c && c->finishes()) return u;
        return std::nullopt;
    };

    out["upgrades"] = sweep.upgrades;
    out["levels"] = nlohmann::ordered_json::array();
    for (const LevelInfo& level : sweep.levels) {
        nlohmann::ordered_json lj;
        lj["level"] = level.id;
        lj["world"] = level.world;
        lj["vehicles"] = nlohmann::ordered_json::object();
        bool anyFinish = false;
        // The level's need: the lowest finishing upgrade level over all vehicles.
        std::optional<int> need;
        for (const VehicleInfo& vehicle : sweep.vehicles)
            if (auto low = lowest(level.id, vehicle.id); low && (!need || *low < *need)) need = low;
        for (const VehicleInfo& vehicle : sweep.vehicles) {
            nlohmann::ordered_json vj;
            std::optional<int> low = lowest(level.id, vehicle.id);
            anyFinish = anyFinish || low.has_value();
            vj["lowestFinishingUpgrade"] = low ? nlohmann::ordered_json(*low) : nlohmann::ordered_json(nullptr);
            nlohmann::ordered_json times = nlohmann::ordered_json::object(), crash = times, fuel = times, coins = times;
            for (int u : sweep.upgrades) {
                const Cell* c = cellOf(level.id, vehicle.id, u);
                if (!c) continue;
                const std::string key = std::to_string(u);
                auto t = c->finishTime();
                times[key] = t ? nlohmann::ordered_json(std::round(*t * 100) / 100) : nlohmann::ordered_json(nullptr);
                crash[key] = c->Rate("crash");
                fuel[key] = c->Rate("fuel");
                coins[key] = std::round(c->coins() * 10) / 10;
            }
            vj["finishTime"] = times;
            vj["crashRate"] = crash;
            vj["outOfFuelRate"] = fuel;
            vj["coins"] = coins;
            lj["vehicles"][vehicle.id] = vj;

            // A vehicle is meant for the levels it finishes with few more upgrades than the best
            // one needs (a hovercraft crawling through the forest is not): there, from its lowest
            // finishing level up, every further upgrade level must finish at least as fast and
            // flip no more often.
            const bool meant = low && need && *low <= *need + rules.meantForSlack;
            vj["meantFor"] = meant;
            if (!meant) continue;
            const Cell* prev = nullptr;
            int prevU = 0;
            for (int u : sweep.upgrades) {
                if (u < *low) continue;
                const Cell* c = cellOf(level.id, vehicle.id, u);
                if (!c) continue;
                if (prev) {
                    const std::string where = level.id + " " + vehicle.id + " upgrade " + std::to_string(prevU) + "->" +
                                              std::to_string(u);
                    auto t0 = prev->finishTime(), t1 = c->finishTime();
                    if (prev->finishes() && !c->finishes())
                        report.violations.push_back(where + ": finishes at the lower level only");
                    else if (t0 && t1 && *t1 > *t0 * (1.0 + rules.timeTolerance))
                        report.violations.push_back(where + ": slower (" + Fixed(*t0, 2) + " s -> " + Fixed(*t1, 2) + " s)");
                    if (c->Rate("crash") > prev->Rate("crash"))
                        report.violations.push_back(where + ": flips more often (" + Fixed(prev->Rate("crash"), 2) +
                                                    " -> " + Fixed(c->Rate("crash"), 2) + ")");
                }
                prev = c;
                prevU = u;
            }
        }
        if (!anyFinish) report.violations.push_back(level.id + ": no vehicle finishes it at any upgrade level");
        out["levels"].push_back(lj);
    }

    // Per world: the curve (the lowest finishing level over all vehicles) and the grinding.
    std::vector<std::string> worlds;
    for (const LevelInfo& l : sweep.levels)
        if (std::find(worlds.begin(), worlds.end(), l.world) == worlds.end()) worlds.push_back(l.world);
    out["worlds"] = nlohmann::ordered_json::array();
    std::string table;
    for (const std::string& world : worlds) {
        nlohmann::ordered_json wj;
        wj["world"] = world;
        wj["levels"] = nlohmann::ordered_json::array();
        std::vector<std::pair<std::string, std::optional<int>>> curve;
        table += "world " + world + "\n";
        table += Pad("level", 20);
        for (const VehicleInfo& v : sweep.vehicles) table += Pad(v.id, 16);
        table += Pad("need", 6) + "rides\n";
        std::optional<int> prevNeed;
        std::string prevLevel, prevBest;
        for (const LevelInfo& level : sweep.levels) {
            if (level.world != world) continue;
            // The vehicle that finishes at the lowest upgrade level; the cheaper one on a tie.
            std::optional<int> need;
            const VehicleInfo* best = nullptr;
            std::string row = Pad(level.id, 20);
            for (const VehicleInfo& v : sweep.vehicles) {
                std::optional<int> low = lowest(level.id, v.id);
                std::string cell = "-";
                if (low) {
                    const Cell* c = cellOf(level.id, v.id, *low);
                    auto t = c ? c->finishTime() : std::nullopt;
                    cell = std::to_string(*low) + (t ? " " + Fixed(*t, 1) + "s" : "");
                    if (!need || *low < *need || (*low == *need && best && v.price < best->price)) {
                        need = low;
                        best = &v;
                    }
                }
                row += Pad(cell, 16);
            }
            nlohmann::ordered_json entry;
            entry["level"] = level.id;
            entry["lowestFinishingUpgrade"] = need ? nlohmann::ordered_json(*need) : nlohmann::ordered_json(nullptr);
            entry["vehicle"] = best ? nlohmann::ordered_json(best->id) : nlohmann::ordered_json(nullptr);
            std::string rides = "-";
            if (need && prevNeed && *need < *prevNeed)
                report.violations.push_back(world + ": " + level.id + " needs upgrade " + std::to_string(*need) +
                                            ", less than " + prevLevel + " (" + std::to_string(*prevNeed) + ")");
            if (need && prevNeed && best) {
                // Grinding: the previous level is ridden again with this level's vehicle (or the
                // previous level's, where this one cannot finish it) at the previous need until the
                // upgrades to this level's need are paid for.
                const long long cost = economy.Cost(*best, *prevNeed, *need);
                const Cell* income = cellOf(prevLevel, best->id, *prevNeed);
                if (!income || !income->finishes()) income = cellOf(prevLevel, prevBest, *prevNeed);
                const double perRide = income ? income->coins() : 0.0;
                long long count = 0;
                if (cost > 0) count = perRide > 0 ? (long long)std::ceil(double(cost) / perRide) : -1;
                entry["upgradeCost"] = cost;
                entry["coinsPerRide"] = std::round(perRide * 10) / 10;
                entry["rides"] = count < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(count);
                rides = count < 0 ? "never" : std::to_string(count);
                if (count < 0 || count > rules.maxGrindRides)
                    report.violations.push_back(world + ": " + level.id + " needs " + rides + " rides of " + prevLevel +
                                                " to pay " + std::to_string(cost) + " coins of upgrades (at most " +
                                                std::to_string(rules.maxGrindRides) + ")");
            }
            row += Pad(need ? std::to_string(*need) : "-", 6) + rides + "\n";
            table += row;
            wj["levels"].push_back(entry);
            curve.emplace_back(level.id, need);
            if (need) {
                prevNeed = need;
                prevLevel = level.id;
                prevBest = best->id;
            }
        }
        table += "\n";
        out["worlds"].push_back(wj);
        report.curves.emplace_back(world, curve);
    }
    out["violations"] = report.violations;
    out["pass"] = report.violations.empty();
    report.table = table;
    return report;
}

}  // namespace skarvel::balance
