#include "game/ghosts/GhostManager.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "game/core/Identifier.h"
#include "game/core/ManagerWrapper.h"
#include "game/core/ServerLink.h"
#include "game/ghosts/GhostMetadataCodec.h"

namespace skarvel {

GhostManagerImpl* GhostManager::instance() { return ManagerWrapper<GhostManagerImpl>::instance(); }

void GhostManagerImpl::Awake() {
    directory = Files::Join(Folders::cache(), "ghosts");
}

// A level identifier may come from the server: anything but a plain name gives no path at all.
std::string GhostManagerImpl::GhostPath(const std::string& level) const {
    return Identifier::Path(Files::Join(directory, ""), level, ".ghost", "ghost level").value_or("");
}
std::string GhostManagerImpl::MetadataPath(const std::string& level) const {
    return Identifier::Path(Files::Join(directory, ""), level, ".meta", "ghost level").value_or("");
}

std::shared_ptr<GhostMetadata> GhostManagerImpl::GetMetadata(const std::string& level) {
    if (auto it = loadedMetadata.find(level); it != loadedMetadata.end()) return it->second;
    std::string path = MetadataPath(level);
    if (path.empty() || !Files::Exists(path)) return nullptr;
    std::string error;
    auto m = GhostMetadataCodec::Load(path, &error);
    if (!m) {
        Log::Error("Ghost metadata ", path, ": ", error);
        return nullptr;
    }
    if (m->avatarBackgroundColorStore && m->avatarBackgroundColorStore->size() == 3) {
        auto& c = *m->avatarBackgroundColorStore;
        m->avatarBackgroundColor = Color(c[0], c[1], c[2], 1.0f);
    }
    auto shared = std::make_shared<GhostMetadata>(std::move(*m));
    loadedMetadata[level] = shared;
    return shared;
}

std::shared_ptr<GhostFile> GhostManagerImpl::GetGhost(const std::string& level) {
    std::string path = GhostPath(level);
    if (path.empty()) return nullptr;
    auto file = std::make_shared<GhostFile>();
    std::string error;
    if (!file->Read(path, &error)) {
        Log::Error("Ghost ", level, ": ", error);
        return nullptr;
    }
    return file->Valid() ? file : nullptr;
}

void GhostManagerImpl::AddGhost(const GhostMetadata& metadata, GhostFile& file) {
    std::string path = GhostPath(metadata.level.value_or(""));
    if (path.empty()) return;
    std::string error;
    if (!Files::EnsureDirectory(directory, &error) || !file.Save(path, &error)) {
        Log::Error("Ghost store: ", error);
        return;
    }
    SaveMetadata(metadata);
}

void GhostManagerImpl::SaveMetadata(const GhostMetadata& metadata) {
    auto record = std::make_shared<GhostMetadata>(metadata);
    const Color& c = record->avatarBackgroundColor;
    record->avatarBackgroundColorStore = std::vector<float>{c.r, c.g, c.b};
    std::string level = record->level.value_or("");
    std::string path = MetadataPath(level);
    if (path.empty()) return;
    std::string error;
    if (!Files::EnsureDirectory(directory, &error) || !GhostMetadataCodec::Save(path, *record, &error)) {
        Log::Error("Ghost store: ", error);
        return;
    }
    loadedMetadata[level] = record;
}

void GhostManagerImpl::AddMetadata(const GhostMetadata& metadata) {
    std::string level = metadata.level.value_or("");
    if (GhostPath(level).empty()) return;  // nowhere to keep it: not downloaded at all
    if (auto stored = GetMetadata(level); stored && stored->ride == metadata.ride && Files::Exists(GhostPath(level))) return;
    if (!metadata.url || metadata.url->empty()) return;
    Ref<Component> self(this);
    GhostMetadata copy = metadata;
    ServerLink::Download(*metadata.url, [self, copy, level](std::optional<std::string> path) {
        auto* store = static_cast<GhostManagerImpl*>(self.get());
        if (!store || !path) return;  // a failed download changes nothing
        std::string error;
        // The new ghost replaces the old one in one step: the store never holds half a file.
        if (!Files::EnsureDirectory(store->directory, &error) || !Files::Rename(*path, store->GhostPath(level), &error)) {
            Log::Error("Ghost store: cannot take the downloaded ghost: ", error);
            Files::Remove(*path);
            return;
        }
        store->SaveMetadata(copy);
    });
}

}  // namespace skarvel
