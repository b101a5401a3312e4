/*
 * Tests an identifier against the plain-name rule before joining it into a path, so id cannot
 * bring in a separator; prefix and suffix are joined as given.
 */
#include "game/core/Identifier.h"

#include "engine/core/Log.h"

namespace skarvel::Identifier {

bool IsValid(std::string_view id) {
    // The character test below accepts dots, so the two directory names are refused here; "a..b"
    // still passes.
    if (id.empty() || id.size() > 64 || id == "." || id == "..") return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> Path(const std::string& prefix, std::string_view id, std::string_view suffix,
                                const char* what) {
    if (!IsValid(id)) {
        if (!what) return std::nullopt;
        // Quoted and cut short: the text may come from anywhere.
        std::string shown(id.substr(0, 80));
        // The casts matter where char is signed: bytes from 0x80 up would otherwise compare as
        // negative.
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
        Log::Error("Refused ", what, " identifier \"", shown, "\": not a plain name");
        return std::nullopt;
    }
    std::string path = prefix;
    path.append(id);
    path.append(suffix);
    return path;
}

}  // namespace skarvel::Identifier
