#pragma once
// What the menus buy with: the price display, the purchase confirmation, the gem-to-coin
// converter and the busy overlay.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/Price.h"

namespace skarvel {

class PriceTag : public Component {
public:
    template <class V> void Fields(V&) {}
    // Shows a price, or hides the tag for none.
    void SetPrice(const std::optional<Price>& price);
};

class PurchaseAlert : public Component {
public:
    using Callback = std::function<void(int32_t coins, int32_t jams)>;
    template <class V> void Fields(V&) {}
    void Open(const std::string& title, const std::string& message, int32_t coins, int32_t jams, Callback callback);
    void Confirm();
    // Closes the alert (after a successful purchase: without the click sound).
    void Hide(bool click);
};

class ConverterScript : public Component {
public:
    // The caller's purchase step: whether the purchase happened.
    using ConverterAction = std::function<bool(bool convert, const std::optional<std::string>& transaction)>;
    using ConverterCallback = std::function<void(bool success, const std::optional<std::string>& transaction)>;
    template <class V> void Fields(V&) {}
    void Try(int32_t price, const std::string& world, const std::optional<std::string>& vehicle,
             const std::string& action, ConverterAction func);
    void Open(int32_t coins, const std::string& world, const std::optional<std::string>& vehicle,
              const std::string& action, ConverterCallback callback);
    void Convert();
};

class ActivityIndicator : public Component {
public:
    template <class V> void Fields(V&) {}
    static ActivityIndicator* instance();
    // Nothing when there is no indicator.
    static void Show(std::function<void()> callback = {});
    static void Hide();
    void OnAnimationEvent(int32_t tag);
};

}  // namespace skarvel
