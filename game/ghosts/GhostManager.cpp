#include "game/ghosts/GhostManager.h"

#include <filesystem>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "game/core/Identifier.h"
#include "game/core/ManagerWrapper.h"
#include "game/ghosts/GhostMetadataCodec.h"

namespace fs = std::filesystem;

namespace skarvel {

SKARVEL_COMPONENT(GhostManagerImpl)

GhostManagerImpl* GhostManager::instance() { return ManagerWrapper<GhostManagerImpl>::instance(); }

namespace {
GhostManagerImpl::Downloader& InstalledDownloader() {
    static GhostManagerImpl::Downloader d;
    return d;
}
}  // namespace

void GhostManager::SetDownloader(GhostManagerImpl::Downloader d) {
    InstalledDownloader() = d;
    if (ManagerWrapper<GhostManagerImpl>::HasInstance()) instance()->downloader = std::move(d);
}

GhostManagerImpl::Downloader GhostManager::DefaultDownloader() { return InstalledDownloader(); }

void GhostManagerImpl::Awake() {
    directory = Files::Join(Folders::cache(), "ghosts");
    if (!downloader) downloader = GhostManager::DefaultDownloader();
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
    if (!metadata.url || metadata.url->empty() || !downloader) return;
    Ref<Component> self(this);
    GhostMetadata copy = metadata;
    downloader(*metadata.url, [self, copy, level](std::optional<std::string> path) {
        auto* store = static_cast<GhostManagerImpl*>(self.get());
        if (!store || !path) return;  // a failed download changes nothing
        std::string error;
        if (!Files::EnsureDirectory(store->directory, &error)) {
            Log::Error("Ghost store: ", error);
            return;
        }
        std::error_code ec;
        fs::remove(store->GhostPath(level), ec);
        fs::rename(*path, store->GhostPath(level), ec);
        if (ec) {
            // The cache may sit on another file system than the download: copy instead.
            std::error_code copyError;
            fs::copy_file(*path, store->GhostPath(level), fs::copy_options::overwrite_existing, copyError);
            fs::remove(*path, ec);
            if (copyError) {
                Log::Error("Ghost store: cannot move the downloaded ghost: ", copyError.message());
                return;
            }
        }
        store->SaveMetadata(copy);
    });
}

}  // namespace skarvel
