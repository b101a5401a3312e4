#include "engine/render/Light.h"

#include "engine/content/Registry.h"
#include "engine/render/detail/Registry.h"

namespace skarvel {

Light::Light() { render_detail::Register(this); }
Light::~Light() { render_detail::Unregister(this); }
const std::vector<Light*>& Light::registry() { return render_detail::Registry<Light>(); }

}  // namespace skarvel
