#pragma once
// The ghost store: per level at most one ghost (the player's best ride or one the server offered)
// with its metadata, in the cache folder's "ghosts" directory.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "game/ghosts/GhostFile.h"
#include "game/ghosts/GhostMetadata.h"

namespace skarvel {

class GhostManagerImpl : public Component {
public:
    std::string directory;
    std::map<std::string, std::shared_ptr<GhostMetadata>> loadedMetadata;

    void Awake() override;

    std::shared_ptr<GhostMetadata> GetMetadata(const std::string& level);
    std::shared_ptr<GhostFile> GetGhost(const std::string& level);
    void AddGhost(const GhostMetadata& metadata, GhostFile& file);
    // Server ghosts are downloaded through the game's server link (ServerLink::Download).
    void AddMetadata(const GhostMetadata& metadata);
    void SaveMetadata(const GhostMetadata& metadata);

    std::string GhostPath(const std::string& level) const;
    std::string MetadataPath(const std::string& level) const;
};

// Static facade over the single GhostManagerImpl.
class GhostManager {
public:
    static GhostManagerImpl* instance();
    static std::shared_ptr<GhostMetadata> GetMetadata(const std::string& level) { return instance()->GetMetadata(level); }
    static std::shared_ptr<GhostFile> GetGhost(const std::string& level) { return instance()->GetGhost(level); }
    static void AddGhost(const GhostMetadata& metadata, GhostFile& file) { instance()->AddGhost(metadata, file); }
    static void AddMetadata(const GhostMetadata& metadata) { instance()->AddMetadata(metadata); }
};

}  // namespace skarvel
