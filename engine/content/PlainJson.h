#pragma once
// A quicker reader for the content files as they are written: plain JSON without comments, \u
// escapes or a byte order mark. Content loading is most of a scene's start, and the general
// parser spends most of that on its bookkeeping per character.
#include <string_view>

#include "engine/content/Fields.h"

namespace skarvel {

// Reads `text` into `out` exactly as nlohmann's parser would (same values, number kinds, key
// order, later duplicate keys replacing earlier ones) and returns true; returns false, leaving
// `out` unspecified, for anything it does not take on (comments, \u escapes, a byte order mark,
// deep nesting, bytes that are not UTF-8, bad JSON): the general parser reads those instead.
bool ReadPlainJson(std::string_view text, Json& out);

}  // namespace skarvel
