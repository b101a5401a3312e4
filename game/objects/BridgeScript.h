#pragma once
// A rope bridge: a row of planks hinged to each other and, at both ends, to fixed world points.
// The planks are made static; a sleeping group on the bridge turns them dynamic while on screen.
// The planks' hinges break above the break force of the template's hinge.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsMaterial2D.h"

namespace skarvel {

class BridgeScript : public Component {
public:
    Vector3 start{0, 0, 0};
    Vector3 end{5, 0, 0};
    Ref<Object> segmentTemplate;
    Ref<PhysicsMaterial2D> segmentMaterial;

    template <class V> void Fields(V& v) {
        v("start", start);
        v("end", end);
        v("segmentTemplate", segmentTemplate);
        v("segmentMass", segmentMass_);
        v("segmentDrag", segmentDrag_);
        v("segmentMaterial", segmentMaterial);
    }

    void Awake() override;

    const std::vector<Ref<Object>>& segments() const { return segments_; }
    // Planks needed for a bridge of `length` with planks `plankWidth` wide.
    static int SegmentCount(float length, float plankWidth);

private:
    float segmentMass_ = 0.04f;
    float segmentDrag_ = 3.0f;
    std::vector<Ref<Object>> segments_;
};

}  // namespace skarvel
