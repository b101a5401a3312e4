#include "game/ghosts/GhostFile.h"

#include "engine/core/Object.h"
#include "engine/platform/Files.h"
#include "game/ghosts/BitConvertExtention.h"
#include "game/ghosts/GhostPosition.h"

namespace skarvel {

namespace {
void SetError(std::string* e, const std::string& m) {
    if (e) *e = m;
}
}  // namespace

bool GhostFile::Read(const std::string& path, std::string* error) {
    *this = GhostFile();
    if (!Files::Exists(path)) return true;
    auto content = Files::Read(path, error);
    if (!content) return false;
    std::vector<uint8_t> bytes(content->begin(), content->end());
    if (!ReadBytes(bytes, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool GhostFile::ReadBytes(const std::vector<uint8_t>& b, std::string* error) {
    *this = GhostFile();
    if (b.size() <= 3) return true;
    if (b[0] != 'G' || b[1] != 'H' || b[2] != 'O') return true;
    size_t p = 3;
    if (p >= b.size()) return SetError(error, "ghost file ends before its version"), false;
    if (b[p++] != 2) return true;
    // Length of the vehicle identifier: 7 bits per byte, low group first.
    uint64_t len = 0;
    int shift = 0;
    for (;;) {
        if (p >= b.size()) return SetError(error, "ghost file ends inside the vehicle name"), false;
        uint8_t c = b[p++];
        len |= uint64_t(c & 0x7f) << shift;
        if (!(c & 0x80)) break;
        shift += 7;
        if (shift > 28) return SetError(error, "ghost file has a bad vehicle name length"), false;
    }
    if (len > b.size() - p) return SetError(error, "ghost file ends inside the vehicle name"), false;
    std::string vehicle;
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = b[p + i];
        vehicle.push_back(c < 0x80 ? char(c) : '?');  // the name is read back as ASCII
    }
    p += len;
    if (b.size() - p < 12) return SetError(error, "ghost file ends inside its origin"), false;
    OriginX = BitConvertExtention::ReadInt32LE(&b[p]);
    OriginY = BitConvertExtention::ReadInt32LE(&b[p + 4]);
    OriginR = BitConvertExtention::ReadInt32LE(&b[p + 8]);
    p += 12;
    // Samples are whole groups of four bytes to the end of the file, and no writer leaves a
    // part of one: a remainder means the file was cut short (a broken download or write).
    if (size_t rest = (b.size() - p) % 4; rest != 0)
        return SetError(error, "ghost file is cut short: it ends " + std::to_string(rest) + " byte" +
                                   (rest == 1 ? "" : "s") + " into a sample"),
               false;
    data.assign(b.begin() + long(p), b.end());
    count = 0;
    Vehicle = std::move(vehicle);
    return true;
}

void GhostFile::Add(int frames, int x, int y, int r) {
    if (data.empty()) data.assign(capacity, 0);
    if (count < capacity && count + 4 <= int32_t(data.size())) {
        data[count++] = int8_t(uint8_t(frames));
        data[count++] = int8_t(uint8_t(x));
        data[count++] = int8_t(uint8_t(y));
        data[count++] = int8_t(uint8_t(r));
    }
    _bytes.clear();
}

std::optional<std::array<int8_t, 4>> GhostFile::Get() {
    if (size_t(count) + 4 > data.size()) return std::nullopt;
    std::array<int8_t, 4> s{data[count], data[count + 1], data[count + 2], data[count + 3]};
    count += 4;
    return s;
}

const std::vector<uint8_t>& GhostFile::bytes() {
    if (!_bytes.empty()) return _bytes;
    std::vector<uint8_t> out = {'G', 'H', 'O', 2};
    const std::string v = Vehicle.value_or("");
    uint32_t len = uint32_t(v.size());
    do {
        uint8_t c = len & 0x7f;
        len >>= 7;
        if (len) c |= 0x80;
        out.push_back(c);
    } while (len);
    out.insert(out.end(), v.begin(), v.end());
    BitConvertExtention::WriteLE(out, OriginX);
    BitConvertExtention::WriteLE(out, OriginY);
    BitConvertExtention::WriteLE(out, OriginR);
    size_t n = std::min(size_t(std::max(count, 0)), data.size());
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(data[i]));
    _bytes = std::move(out);
    return _bytes;
}

bool GhostFile::Save(const std::string& path, std::string* error) {
    const auto& b = bytes();
    return Files::WriteAtomic(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), error);
}

GhostPosition GhostHelper::GetGhostPosition(const Transform& t) {
    Vector3 p = t.position();
    GhostPosition g;
    g.x = int64_t(double(p.x) * 100.0);
    g.y = int64_t(double(p.y) * 100.0);
    g.r = int64_t(t.eulerAngles().z);
    return g;
}

void GhostHelper::SetLayer(Object* o, int layer) {
    if (!o) return;
    o->layer = layer;
    for (Transform* ch : o->transform().children()) SetLayer(ch->object(), layer);
}

}  // namespace skarvel
