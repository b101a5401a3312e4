#pragma once
// ConstructionScope: holds back Awake and OnEnable of new objects until loading has set every field.

namespace skarvel {

// While one lives, new objects and components wait: their Awake and OnEnable run, in creation
// order, when the outermost scope ends. Content loading uses it so hooks see every field set.
class ConstructionScope {
public:
    ConstructionScope();
    ~ConstructionScope();
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;
};

}  // namespace skarvel
