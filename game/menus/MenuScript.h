#pragma once
// The main menu's controller: switches its panels, runs level and vehicle selection with their
// purchases, and starts the ride.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

class Level;

class MenuScript : public Component {
public:
    template <class V> void Fields(V&) {}

    // The menu controller of the loaded scenes, or null.
    static MenuScript* Find();

    void Navigate(Object* target, bool click = true);
    void Show(Object* target);
    void Hide(Object* target, bool click = true);
    void ConfirmLevel(bool click);
    void SelectLevel(Level* level, bool click = true);
    // `callback(true)` after a successful selection.
    void SelectCar(Object* vehicleTemplate, std::function<void(bool)> callback, bool click);
    void StartGame();
};

}  // namespace skarvel
