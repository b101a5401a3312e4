#pragma once
// Plain records the server client hands to the screens: leaderboards, friends, one-shot
// gifts, update notes and messages, downloaded pictures, and a small event type.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/ghosts/GhostMetadata.h"

namespace skarvel {

// Update notes to show once.
struct Update {
    std::vector<std::string> changelog;
    int32_t bonus = 0;
};

// A server message to show once.
struct Message {
    std::string title;
    std::vector<std::string> messages;
    std::optional<std::string> url;
};

// A gift granted by the start request.
struct Gift {
    std::string message;
    int32_t jams = 0;  // gems
};

// Records that carry avatar details.
class IAvatarDetails {
public:
    virtual ~IAvatarDetails() = default;
    virtual void SetAvatarUrl(const std::string& url) = 0;
    virtual void SetAvatarBackgroundColor(const Color& color) = 0;
};

class Leaderboard {
public:
    enum class Status { Ready = 0, Empty = 1, Loading = 2, Failed = 3 };

    struct Row : IAvatarDetails {
        int32_t rank = 0;
        std::string nick;
        std::optional<std::string> vehicle;
        int32_t distance = 0;
        float time = 0.0f;
        bool finished = false;
        bool highlighted = false;
        std::optional<std::string> avatarUrl;
        Color avatarBackgroundColor{0, 0, 0, 0};

        void SetAvatarUrl(const std::string& url) override { avatarUrl = url; }
        void SetAvatarBackgroundColor(const Color& color) override { avatarBackgroundColor = color; }
    };

    std::string level;
    std::string scope;
    Status status = Status::Loading;
    std::optional<std::string> country;
    std::optional<std::vector<Row>> rows;
    // The ghost the answer offered for the level (the ghost store fetches it), so a screen can
    // offer the same one.
    std::optional<GhostMetadata> ghost;
};

struct Friend {
    std::string invite;  // identifies the friend towards the server
    std::string nick;
    int32_t vehicles = 0;
    int32_t scores = 0;
    int32_t reward = 0;  // gems waiting to be collected
};

// A downloaded picture: RGBA pixels, rows top to bottom, shown whole with its pivot at the
// bottom-left corner. Screens wrap it into their own texture type.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    Vector2 pivot{0.0f, 0.0f};
};

// Subscribers by id; safe to subscribe or unsubscribe from inside a handler.
template <class... Args>
class ServerEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Id = int64_t;

    Id Subscribe(Handler h) {
        handlers_->push_back({next_, std::move(h)});
        return next_++;
    }
    void Unsubscribe(Id id) {
        for (auto& e : *handlers_)
            if (e.id == id) e.fn = nullptr;
        std::erase_if(*handlers_, [](const Entry& e) { return !e.fn; });
    }
    void Invoke(Args... args) const {
        auto snapshot = *handlers_;  // handlers may change the list
        for (auto& e : snapshot)
            if (e.fn) e.fn(args...);
    }
    size_t size() const { return handlers_->size(); }

private:
    struct Entry {
        Id id;
        Handler fn;
    };
    std::shared_ptr<std::vector<Entry>> handlers_ = std::make_shared<std::vector<Entry>>();
    Id next_ = 1;
};

}  // namespace skarvel
