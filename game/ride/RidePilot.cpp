#include "game/ride/RidePilot.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/ride/LevelManager.h"
#include "game/vehicles/HovercraftScript.h"
#include "game/vehicles/RustyScript.h"

namespace skarvel {

namespace {
float Wrap180(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}
}  // namespace

std::optional<RidePilot::Kind> RidePilot::Parse(const std::string& name) {
    if (name == "full-throttle") return Kind::FullThrottle;
    if (name == "idle") return Kind::Idle;
    if (name == "reverse") return Kind::Reverse;
    if (name == "auto") return Kind::Auto;
    return std::nullopt;
}

const char* RidePilot::Name(Kind kind) {
    switch (kind) {
        case Kind::FullThrottle: return "full-throttle";
        case Kind::Idle: return "idle";
        case Kind::Reverse: return "reverse";
        case Kind::Auto: return "auto";
    }
    return "auto";
}

void RidePilot::Drive(LevelManager* manager) {
    levelManager = Ref<LevelManager>(manager);
    Bind();
}

// Joins the controller's pedals, once per controller.
void RidePilot::Bind() {
    LevelManager* m = levelManager.get();
    if (m == boundTo_.get() && writer_.joined() == (m != nullptr)) return;
    boundTo_ = Ref<LevelManager>(m);
    writer_ = m ? m->pedals.Join([this] { return Decide(); }) : PedalInput::Writer{};
}

void RidePilot::Start() { Bind(); }

Pedals RidePilot::Decide() const {
    if (!isActiveAndEnabled()) return {};
    Pedals p;
    switch (kind) {
        case Kind::FullThrottle: p.go = true; break;
        case Kind::Idle: break;
        case Kind::Reverse: p.stop = true; break;
        case Kind::Auto: DecideAuto(p.go, p.stop); break;
    }
    const int lag = kind == Kind::Auto ? lagFrames() : 0;
    if (lag == 0) return p;
    late_.push_back(p);
    if (int(late_.size()) <= lag) return late_.front().go || late_.front().stop ? late_.front() : Pedals{};
    Pedals acted = late_.front();
    late_.erase(late_.begin());
    return acted;
}

int RidePilot::lagFrames() const { return seed == 0 ? 0 : int(seed % 4); }

float RidePilot::tiltBias() const {
    if (seed == 0) return 0.0f;
    // A small spread of the seed's bits: seeds next to each other feel different.
    const uint32_t h = seed * 2654435761u;
    return (float((h >> 16) % 61) - 30.0f) / 10.0f;
}

void RidePilot::DecideHover(const HovercraftScript& craft, bool& go, bool& stop) const {
    Rigidbody2D* body = craft.chassisBody();
    if (!body) {
        go = true;
        return;
    }
    const float angle = Wrap180(body->rotation());
    const float ahead = angle + body->angularVelocity() * 0.3f;
    // High up, the fan mostly tilts the craft: forward lifts the nose, reverse drops it. Near the
    // ground or the water it mostly pushes, and a nose that climbs too far is pushed back down.
    const bool high = craft.lastHeightFactor() > 0.5f;
    if (ahead > (high ? 10.0f : 28.0f)) {
        stop = true;
    } else if (high && ahead > 0.0f) {
        // Level enough: coast rather than lift the nose further.
    } else {
        go = true;
    }
}

void RidePilot::DecideAuto(bool& go, bool& stop) const {
    LevelManager* m = boundTo_.get();
    if (auto* craft = m ? dynamic_cast<HovercraftScript*>(m->carScript.get()) : nullptr) {
        DecideHover(*craft, go, stop);
        return;
    }
    auto* car = m ? dynamic_cast<RustyScript*>(m->carScript.get()) : nullptr;
    Rigidbody2D* body = car ? car->chassisBody() : nullptr;
    if (!body) {
        go = true;
        return;
    }
    const float angle = Wrap180(body->rotation()) + tiltBias();
    // Where the nose will be a quarter second from now.
    const float ahead = angle + body->angularVelocity() * 0.25f;
    if (car->onGround()) {
        if (ahead > 55.0f) {
            // About to loop over backwards: brake hard to bring the nose down.
            stop = true;
        } else if (ahead > 32.0f) {
            // Nose climbing: ease off and let it settle.
        } else {
            go = true;
        }
    } else {
        // In the air the pedals tilt the chassis: forward lifts the nose, reverse drops it.
        if (ahead > 12.0f) {
            stop = true;
        } else if (ahead < -28.0f) {
            go = true;
        }
    }
}

}  // namespace skarvel
