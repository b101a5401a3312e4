/*
 * Ties the UI's component classes to the names they are registered under, so a component type can
 * be referred to by name. One function does it in a single run: the render library's types go
 * first, then one entry for each UI component listed. Each entry is a template call on the class
 * itself, which is why the component headers are included here.
 */
#include "engine/ui/Registration.h"

#include "engine/content/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Registration.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FirstSelected.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/PointerTrigger.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace skarvel {

void RegisterUiTypes() {
    RegisterRenderTypes();
    TypeRegistry::RegisterComponent<RectTransform>("RectTransform");
    TypeRegistry::RegisterComponent<RectMask>("RectMask");
    TypeRegistry::RegisterComponent<Canvas>("Canvas");
    TypeRegistry::RegisterComponent<CanvasScaler>("CanvasScaler");
    TypeRegistry::RegisterComponent<CanvasGroup>("CanvasGroup");
    TypeRegistry::RegisterComponent<Graphic>("Graphic");
    // The one entry whose name differs from its class: UiImage is known as "Image". The string is
    // independent of the C++ name, so renaming a class does not change it.
    TypeRegistry::RegisterComponent<UiImage>("Image");
    TypeRegistry::RegisterComponent<RawImage>("RawImage");
    TypeRegistry::RegisterComponent<Text>("Text");
    TypeRegistry::RegisterComponent<LayoutElement>("LayoutElement");
    // Concrete groups are entered one by one; LayoutGroup itself has pure virtual members, so no
    // object of it can be created.
    TypeRegistry::RegisterComponent<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    TypeRegistry::RegisterComponent<VerticalLayoutGroup>("VerticalLayoutGroup");
    TypeRegistry::RegisterComponent<GridLayoutGroup>("GridLayoutGroup");
    TypeRegistry::RegisterComponent<ContentSizeFitter>("ContentSizeFitter");
    TypeRegistry::RegisterComponent<GraphicRaycaster>("GraphicRaycaster");
    TypeRegistry::RegisterComponent<EventSystem>("EventSystem");
    TypeRegistry::RegisterComponent<Selectable>("Selectable");
    TypeRegistry::RegisterComponent<FirstSelected>("FirstSelected");
    TypeRegistry::RegisterComponent<Button>("Button");
    TypeRegistry::RegisterComponent<PointerTrigger>("PointerTrigger");
    TypeRegistry::RegisterComponent<Toggle>("Toggle");
    TypeRegistry::RegisterComponent<ToggleGroup>("ToggleGroup");
    TypeRegistry::RegisterComponent<ScrollRect>("ScrollRect");
}

}  // namespace skarvel
