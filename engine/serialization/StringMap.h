#pragma once
// A map from identifier to value that keeps its entries in the order they came in, as the
// stored files and the server's answers have them. Lookups are linear, which suits the
// dozens of entries these maps hold.
#include <nlohmann/json.hpp>

#include <string>

namespace skarvel {

template <class V>
using StringMap = nlohmann::ordered_map<std::string, V>;

}  // namespace skarvel
