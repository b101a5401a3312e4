#pragma once
// Lists of live render components, kept by their constructors and destructors so the renderer
// does not scan every component each frame.
#include <algorithm>
#include <vector>

namespace skarvel::render_detail {

template <class T> std::vector<T*>& Registry() {
    static std::vector<T*> list;
    return list;
}
template <class T> void Register(T* p) { Registry<T>().push_back(p); }
template <class T> void Unregister(T* p) {
    auto& l = Registry<T>();
    l.erase(std::remove(l.begin(), l.end(), p), l.end());
}

}  // namespace skarvel::render_detail
