#include "game/menus/PurchaseKit.h"

namespace skarvel {

void PriceTag::SetPrice(const std::optional<Price>&) {}

void PurchaseAlert::Open(const std::string&, const std::string&, int32_t, int32_t, Callback) {}
void PurchaseAlert::Confirm() {}
void PurchaseAlert::Hide(bool) {}

void ConverterScript::Try(int32_t, const std::string&, const std::optional<std::string>&, const std::string&,
                          ConverterAction func) {
    if (func) func(false, std::nullopt);
}
void ConverterScript::Open(int32_t, const std::string&, const std::optional<std::string>&, const std::string&,
                           ConverterCallback) {}
void ConverterScript::Convert() {}

ActivityIndicator* ActivityIndicator::instance() { return nullptr; }
void ActivityIndicator::Show(std::function<void()> callback) {
    if (callback) callback();
}
void ActivityIndicator::Hide() {}
void ActivityIndicator::OnAnimationEvent(int32_t) {}

}  // namespace skarvel
