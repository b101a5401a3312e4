#pragma once
// NestedTemplateScript: replaces authored preview objects with a fresh template instance.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// Holds a fresh instance of a template in place of the preview objects it was authored with.
class NestedTemplateScript : public Component {
public:
    Ref<Object> templateObject;
    template <class V> void Fields(V& v) { v("template", templateObject); }
    void Awake() override;
    Object* instance() const { return instance_.get(); }

private:
    Ref<Object> instance_;
};

}  // namespace skarvel
