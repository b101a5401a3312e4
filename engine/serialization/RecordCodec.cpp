/*
 * Moves whole record files between disk and byte vectors for the codec templates, and supplies the
 * error text and dictionary member type they share. Reading checks the path's kind and size before
 * loading, then checks the loaded size again. Writing checks the parent folder before handing over
 * to the atomic write. Failures come back as nullopt or false, with the reason in error when the
 * caller passed one.
 */
#include "engine/serialization/RecordCodec.h"

#include "engine/platform/Files.h"

#include <filesystem>

namespace skarvel::records {

namespace {

std::string TooLarge(const std::string& path, size_t maxBytes) {
    return path + " is larger than " + std::to_string(maxBytes) + " bytes, more than any record file";
}

}  // namespace

std::string Keyed(const std::string& where, const std::string& key) { return where + "[" + canonical::Quote(key) + "]"; }

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error, size_t maxBytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With ec passed, a missing or unreachable path doesn't throw: its status matches neither test
    // below, so Files::Read decides the outcome.
    fs::file_status status = fs::status(path, ec);
    // Files::Read takes a folder for an empty file.
    if (fs::is_directory(status)) {
        if (error) *error = "cannot read " + path + ": it is a folder";
        return std::nullopt;
    }
    if (fs::is_regular_file(status)) {
        uintmax_t size = fs::file_size(path, ec);
        // A failed size query is not fatal, since the check after reading still applies. The limit
        // is inclusive: with the default, 2097152 bytes pass and 2097153 are refused.
        if (!ec && size > maxBytes) {
            if (error) *error = TooLarge(path, maxBytes);
            return std::nullopt;
        }
    }
    auto text = Files::Read(path, error);
    if (!text) return std::nullopt;
    if (text->size() > maxBytes) {  // grown meanwhile, or no regular file
        if (error) *error = TooLarge(path, maxBytes);
        return std::nullopt;
    }
    return std::vector<uint8_t>(text->begin(), text->end());
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    namespace fs = std::filesystem;
    // Files::WriteAtomic makes missing folders; a record is written only into a folder that
    // is there, so that a wrong path fails rather than growing folders.
    fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // A bare file name such as "a.bin" has an empty parent, meaning the current directory, so it
    // skips this check.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        if (error)
            *error = "cannot create " + path + ": " +
                     (fs::exists(folder, ec) ? folder.string() + " is not a folder" : "no folder " + folder.string());
        return false;
    }
    return Files::WriteAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

bool Save(const std::string& path, const std::optional<std::vector<uint8_t>>& bytes, std::string* error) {
    // Without bytes, error is left untouched, which keeps the encoder's message.
    return bytes && WriteFile(path, *bytes, error);
}

nrbf::MemberType DictionaryMember(const nrbf::DictionaryValue& value) {
    return nrbf::MemberType::SystemClass(nrbf::StringDictionaryClass(value.argument));
}

}  // namespace skarvel::records
