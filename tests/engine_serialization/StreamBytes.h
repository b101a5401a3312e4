/*
 * Appends records to the byte vector v, one call after another; each method returns the same
 * object so that calls chain. Ids, record order and the closing End are up to the caller, and
 * nothing is checked, so malformed streams can be built too.
 */
#pragma once
// Hand-made MS-NRBF bytes for reader tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct StreamBytes {
    std::vector<uint8_t> v;

    StreamBytes& U8(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    StreamBytes& Raw(std::initializer_list<uint8_t> bytes) {
        v.insert(v.end(), bytes);
        return *this;
    }
    // Little-endian. The cast to unsigned comes before the shift, so -1 gives four ff bytes.
    StreamBytes& I32(int32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
        return *this;
    }
    StreamBytes& Str(const std::string& s) {
        uint32_t n = static_cast<uint32_t>(s.size());
        // Seven bits per byte, lowest first: a length of 300 becomes ac 02.
        while (n >= 0x80) {
            v.push_back(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        v.push_back(static_cast<uint8_t>(n));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // Seventeen bytes: the record type and four integers, the root id first.
    StreamBytes& Header(int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    StreamBytes& Library(int32_t id, const std::string& name) { return U8(12).I32(id).Str(name); }
    StreamBytes& String(int32_t id, const std::string& s) { return U8(6).I32(id).Str(s); }
    StreamBytes& Ref(int32_t id) { return U8(9).I32(id); }
    StreamBytes& End() { return U8(11); }
    // A SystemClassWithMembersAndTypes header whose members are all of type Object.
    StreamBytes& SystemObject(int32_t id, const std::string& name, std::initializer_list<std::string> members) {
        U8(4).I32(id).Str(name).I32(static_cast<int32_t>(members.size()));
        for (const auto& m : members) Str(m);
        // The type bytes follow after all the names, not interleaved with them.
        for (size_t i = 0; i < members.size(); ++i) U8(2);
        return *this;
    }
};
