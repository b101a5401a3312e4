#pragma once
// The language tables and the current language. Content: "<folder>/languages.json" lists the
// languages ([{"code", "englishName", "nativeName"}, ...]) and "<folder>/<code>.json" holds
// each one's texts. A listed language is supported when its table loads. Switching the
// language notifies every subscriber once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/localization/LanguageInfo.h"
#include "engine/localization/LanguageTable.h"

namespace skarvel {

class LanguageManager;

// Subscribers by id; safe to subscribe or unsubscribe from inside a handler (one removed
// during a notification is not called afterwards).
class LanguageChangedEvent {
public:
    using Handler = std::function<void(LanguageManager*)>;
    using Id = int64_t;

    Id Subscribe(Handler handler);
    void Unsubscribe(Id id);
    void Invoke(LanguageManager* manager) const;
    size_t size() const { return handlers_->size(); }

private:
    struct Slot {
        Handler fn;
        bool alive = true;
    };
    struct Entry {
        Id id;
        std::shared_ptr<Slot> slot;  // shared with the snapshot a notification walks
    };
    std::shared_ptr<std::vector<Entry>> handlers_ = std::make_shared<std::vector<Entry>>();
    Id next_ = 1;
};

class LanguageManager : public Component {
public:
    // Content folder of the tables: a resource folder ("lang") or an absolute path.
    std::string folder = "lang";
    // The language loaded before anybody chooses one.
    std::string defaultLanguage = "en";

    template <class V> void Fields(V& v) {
        v("folder", folder);
        v("defaultLanguage", defaultLanguage);
    }

    void Awake() override;

    // (Re)reads the language list and tables from `folder`; the current language becomes the
    // default one. False when there is no usable language list (an error is logged).
    bool Load();
    // Whether Load has run (Awake loads, unless something already did).
    bool loaded() const { return loaded_; }

    const std::vector<LanguageInfo>& supportedLanguages() const { return supported_; }
    bool IsLanguageSupported(const std::string& code) const { return FindLanguage(code) != nullptr; }
    const LanguageInfo* FindLanguage(const std::string& code) const;

    const std::string& currentLanguage() const { return current_; }
    // Switches to `code` and notifies, when it is supported and not the current language;
    // returns whether it switched.
    bool ChangeLanguage(const std::string& code);

    // The device's language when it is supported.
    std::optional<std::string> deviceLanguage() const;

    // The current language's table (empty when it has none).
    const LanguageTable& table() const;
    const LanguageTable& englishTable() const;
    const LanguageTable* FindTable(const std::string& code) const;

    LanguageChangedEvent onLanguageChanged;

private:
    std::vector<LanguageInfo> supported_;
    std::vector<std::pair<std::string, LanguageTable>> tables_;
    std::string current_;
    bool loaded_ = false;
    std::string FilePath(const std::string& name) const;
};

}  // namespace skarvel
