// The forest01 ride built straight on Box2D from the same content files: the vehicle template's
// bodies, colliders, materials, layers and joints, the level's ground pieces, the same motors,
// down-force and automatic pilot. What the engine's own step is measured against.
#include "bench/ride/RawTwin.h"

#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/content/Resources.h"
#include "engine/physics/detail/Geometry.h"

namespace skarvel {
namespace {

using TJson = nlohmann::json;
constexpr float kDeg = 3.14159265f / 180.0f;

TJson ReadContent(const std::string& relative) {
    std::ifstream in(Resources::FindFile(relative));
    return TJson::parse(in, nullptr, true, true);
}

float Friction(const TJson& component, float fallback) {
    if (!component.contains("sharedMaterial")) return fallback;
    std::string ref = component["sharedMaterial"].get<std::string>();  // "@Physics/Tyre"
    return ReadContent(ref.substr(1) + ".json").value("friction", fallback);
}

b2Vec2 Vec(const TJson& v) { return {v[0].get<float>(), v[1].get<float>()}; }

// A chain solid on its left (as the points run), or on both sides as two opposite chains.
void AddChain(b2Body* ground, std::vector<b2Vec2> v, float friction, bool oneSided) {
    for (int side = 0; side < 2; ++side) {
        std::reverse(v.begin(), v.end());  // the first kept chain runs backwards: solid on the left
        if (oneSided && side == 1) break;
        size_t n = v.size();
        b2ChainShape shape;
        shape.CreateChain(v.data(), int32(n), v[0] + (v[0] - v[1]), v[n - 1] + (v[n - 1] - v[n - 2]));
        b2FixtureDef def;
        def.shape = &shape;
        def.friction = friction;
        def.filter.categoryBits = 1 << 10;
        ground->CreateFixture(&def);
    }
}

struct Part {
    b2Body* body = nullptr;
    const TJson* object = nullptr;
};

}  // namespace

TwinResult RideRawTwin(const TwinOptions& o) {
    const TJson scene = ReadContent("scenes/forest01.json");
    const TJson vehicle = ReadContent("Vehicles/Templates/rusty.json");
    const float groundFriction = ReadContent("Physics/Ground.json").value("friction", 0.4f);

    b2Vec2 start{2, 1.1f}, gravity{0, -9.81f};
    for (const TJson& obj : scene["objects"])
        if (obj.contains("components"))
            for (const TJson& c : obj["components"])
                if (c.value("type", "") == "LevelManager") {
                    start = Vec(c["startPosition"]);
                    gravity = Vec(c["gravity"]);
                }
    b2World world(gravity);

    // Ground: each piece's surface closed down to the bottom of its bounds, as the terrain builds it.
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    float finishX = 0;
    for (const TJson& obj : scene["objects"]) {
        if (obj.value("name", "") == "Finish Gate") finishX = obj["position"][0].get<float>();
        if (obj.value("name", "") != "Terrain") continue;
        for (const TJson& piece : obj["children"]) {
            const TJson& t = piece["components"][0];
            const bool ceiling = t.value("ceiling", false);
            const float px = piece["position"][0].get<float>();
            const TJson& b = t["bounds"];
            std::vector<Vector2> pts;
            Vector2 left{b["xMin"].get<float>(), b["yMin"].get<float>()}, right{b["xMax"].get<float>(), b["yMin"].get<float>()};
            pts.push_back(ceiling ? right : left);
            for (const TJson& p : t["points"]) pts.push_back({p[0].get<float>(), p[1].get<float>()});
            pts.push_back(ceiling ? left : right);
            std::vector<b2Vec2> v;
            for (const Vector2& p : detail::CleanChain(pts)) v.push_back({p.x + px, p.y});
            if (v.size() >= 2) AddChain(ground, v, groundFriction, o.oneSidedGround && !ceiling);
        }
    }

    // The vehicle: every object with a body, its collider, then the joints between them.
    std::map<std::string, Part> parts;  // by "$id" of the body and by "id" of the object
    std::vector<std::pair<const TJson*, const TJson*>> joints;  // (object, joint component)
    float downForce = 0.4f, torque = 16.0f;
    const float friction = 0.2f;  // the tyre grip without upgrades (the script's lowest)
    for (const TJson& c : vehicle["components"])
        if (c.value("type", "") == "RustyScript") {
            downForce = c.value("downForceCoeficient", downForce);
            torque = c.value("minMotorTorque", torque);
        }
    std::function<void(const TJson&, b2Vec2)> walk = [&](const TJson& obj, b2Vec2 origin) {
        b2Vec2 at = origin;
        if (obj.contains("position")) at += Vec(obj["position"]);
        const int layer = obj.value("layer", 0);
        static const TJson none = TJson::array();
        const TJson& components = obj.contains("components") ? obj["components"] : none;
        const TJson* rb = nullptr;
        for (const TJson& c : components)
            if (c["type"] == "Rigidbody2D") rb = &c;
        if (rb) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position = at;
            def.linearDamping = rb->value("drag", 0.0f);
            def.angularDamping = rb->value("angularDrag", 0.05f);
            b2Body* body = world.CreateBody(&def);
            for (const TJson& c : components) {
                b2FixtureDef fd;
                fd.density = 1;
                fd.filter.categoryBits = uint16(1 << layer);
                // The vehicle and its driver do not collide with each other.
                fd.filter.maskBits = uint16(0xffff & ~(layer == 8 ? 1 << 9 : layer == 9 ? 1 << 8 : 0));
                const std::string type = c["type"];
                if (type == "CircleCollider2D") {
                    b2CircleShape s;
                    s.m_radius = c.value("radius", 0.5f);
                    fd.shape = &s;
                    fd.friction = c.contains("sharedMaterial") ? friction : 0.4f;
                    body->CreateFixture(&fd);
                } else if (type == "BoxCollider2D") {
                    b2PolygonShape s;
                    b2Vec2 size = Vec(c["size"]);
                    s.SetAsBox(size.x / 2, size.y / 2);
                    fd.shape = &s;
                    fd.friction = Friction(c, 0.4f);
                    body->CreateFixture(&fd);
                } else if (type == "PolygonCollider2D") {
                    std::vector<Vector2> outline;
                    for (const TJson& p : c["paths"][0]) outline.push_back({p[0].get<float>(), p[1].get<float>()});
                    for (auto& piece : detail::DecomposeConvex(outline, b2_maxPolygonVertices)) {
                        b2Vec2 v[b2_maxPolygonVertices];
                        for (size_t i = 0; i < piece.size(); ++i) v[i] = {piece[i].x, piece[i].y};
                        b2PolygonShape s;
                        s.Set(v, int32(piece.size()));
                        fd.shape = &s;
                        fd.friction = Friction(c, 0.4f);
                        body->CreateFixture(&fd);
                    }
                }
            }
            // The given mass, spread as the colliders spread it.
            b2MassData md;
            body->GetMassData(&md);
            const float mass = rb->value("mass", 1.0f);
            float inertia = md.mass > 0 ? (md.I - md.mass * b2Dot(md.center, md.center)) * mass / md.mass : mass / 6;
            md.I = inertia + mass * b2Dot(md.center, md.center);
            md.mass = mass;
            body->SetMassData(&md);
            Part part{body, &obj};
            if (obj.contains("id")) parts[obj["id"]] = part;
            if (rb->contains("$id")) parts[(*rb)["$id"]] = part;
            for (const TJson& c : components)
                if (c["type"] == "HingeJoint2D" || c["type"] == "SpringJoint2D") joints.push_back({&obj, &c});
        }
        if (obj.contains("children"))
            for (const TJson& ch : obj["children"]) walk(ch, at);
    };
    walk(vehicle, start);

    b2RevoluteJoint* rearMotor = nullptr;
    b2RevoluteJoint* frontMotor = nullptr;
    for (auto [obj, c] : joints) {
        b2Body* self = parts[(*obj)["id"]].body;
        std::string ref = (*c)["connectedBody"].get<std::string>().substr(1);
        b2Body* other = parts[ref].body;
        if (!self || !other) continue;
        b2Vec2 anchor = c->contains("anchor") ? Vec((*c)["anchor"]) : b2Vec2{0, 0};
        b2Vec2 wa = self->GetWorldPoint(anchor);
        if ((*c)["type"] == "HingeJoint2D") {
            b2RevoluteJointDef d;
            d.bodyA = self;
            d.bodyB = other;
            d.localAnchorA = anchor;
            d.localAnchorB = other->GetLocalPoint(wa);
            d.referenceAngle = other->GetAngle() - self->GetAngle();
            if (c->value("useLimits", false)) {
                d.enableLimit = true;
                d.lowerAngle = (*c)["limits"]["min"].get<float>() * kDeg;
                d.upperAngle = (*c)["limits"]["max"].get<float>() * kDeg;
            }
            auto* j = static_cast<b2RevoluteJoint*>(world.CreateJoint(&d));
            if (ref == "wheel_rear_body") rearMotor = j;
            if (ref == "wheel_front_body") frontMotor = j;
        } else {
            b2Vec2 wb = other->GetWorldPoint(Vec((*c)["connectedAnchor"]));
            b2DistanceJointDef d;
            d.bodyA = self;
            d.bodyB = other;
            d.localAnchorA = anchor;
            d.localAnchorB = other->GetLocalPoint(wb);
            d.length = c->value("distance", 0.3f);
            d.minLength = b2_linearSlop;
            d.maxLength = 1e6f;
            b2LinearStiffness(d.stiffness, d.damping, c->value("frequency", 8.0f), c->value("dampingRatio", 1.0f), self, other);
            world.CreateJoint(&d);
        }
    }
    b2Body* chassis = parts["chassis"].body;
    b2Body* rearWheel = parts["wheel_rear"].body;
    b2Body* frontWheel = parts["wheel_front"].body;
    if (!chassis || !rearWheel || !frontWheel || !rearMotor || !frontMotor) return {};
    // The centre of mass moved as the script moves it without upgrades (none), air torque likewise.
    const float airTorque = 0.25f;
    const float speed = -1500.0f * kDeg;
    auto touching = [](b2Body* b) {
        for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
            if (e->contact->IsTouching()) return true;
        return false;
    };
    auto drive = [&](float s, float t) {
        for (b2RevoluteJoint* j : {rearMotor, frontMotor}) {
            j->EnableMotor(true);
            j->SetMotorSpeed(s);
            j->SetMaxMotorTorque(j == rearMotor ? t : 0.0f);
        }
    };

    TwinResult r;
    const float h = o.dt / float(std::max(1, o.subSteps));
    auto t0 = std::chrono::steady_clock::now();
    for (int step = 0; step < o.maxSteps; ++step) {
        const b2Vec2 down{0, -std::fabs(chassis->GetLinearVelocity().x) * downForce};
        rearWheel->ApplyForceToCenter(down, true);
        frontWheel->ApplyForceToCenter(down, true);
        const bool onGround = touching(rearWheel) || touching(frontWheel);
        // The automatic pilot: throttle unless the nose is lifting too far.
        float angle = std::remainder(chassis->GetAngle() / kDeg, 360.0f);
        float ahead = angle + chassis->GetAngularVelocity() / kDeg * 0.25f;
        bool go = false, stop = false;
        if (onGround) {
            if (ahead > 55.0f) stop = true;
            else if (ahead <= 32.0f) go = true;
        } else {
            if (ahead > 12.0f) stop = true;
            else if (ahead < -28.0f) go = true;
        }
        if (go) {
            drive(speed, torque);
            if (!onGround) chassis->ApplyTorque(airTorque, true);
        } else if (stop) {
            drive(-speed, torque);
            if (angle > -90.0f && chassis->GetLinearVelocity().x > 1.0f && onGround) {
                // Braking: the wheels held still.
                drive(0.0f, 10000.0f);
                frontMotor->SetMaxMotorTorque(torque);
            }
            if (!onGround) chassis->ApplyTorque(-airTorque, true);
        } else {
            rearMotor->EnableMotor(false);
            frontMotor->EnableMotor(false);
        }
        for (int i = 0; i < std::max(1, o.subSteps); ++i) world.Step(h, 8, 3);
        ++r.steps;
        if (finishX > 0 && chassis->GetPosition().x >= finishX) break;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.endX = chassis->GetPosition().x;
    r.finishX = finishX;
    return r;
}

}  // namespace skarvel
