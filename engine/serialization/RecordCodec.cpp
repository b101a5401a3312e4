#include "engine/serialization/RecordCodec.h"

#include "engine/serialization/AtomicFile.h"

namespace skarvel::records {

std::string Keyed(const std::string& where, const std::string& key) { return where + "[" + canonical::Quote(key) + "]"; }

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error) {
    return ReadFileBytes(path, error);
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    return WriteFileAtomically(path, bytes, error);
}

bool Save(const std::string& path, const std::optional<std::vector<uint8_t>>& bytes, std::string* error) {
    return bytes && WriteFile(path, *bytes, error);
}

nrbf::MemberType DictionaryMember(const nrbf::DictionaryValue& value) {
    return nrbf::MemberType::SystemClass(nrbf::StringDictionaryClass(value.argument));
}

}  // namespace skarvel::records
