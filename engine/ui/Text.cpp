#include "engine/ui/Text.h"

#include "engine/ui/LayoutRebuilder.h"

namespace skarvel {

void Text::SetText(const std::string& s) {
    if (s == text_) return;
    text_ = s;
    SetContentDirty();
}

void Text::SetContentDirty() {
    SetDrawDirty();
    LayoutRebuilder::MarkDirty();
}

int Text::resolvedFontSize() const { return fontSize; }
float Text::minSize(int) const { return -1; }
float Text::preferredSize(int) const { return -1; }
void Text::PopulateDraw(UiDrawContext&) const {}

}  // namespace skarvel
