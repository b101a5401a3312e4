#include "game/menus/PurchaseKit.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/core/ServerLink.h"
#include "game/menus/ModalPanel.h"

namespace skarvel {

namespace {

void Show(Object* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}
void Show(const Ref<Object>& o, bool on) { Show(o.get(), on); }
void Write(const Ref<Text>& t, int32_t value) {
    if (Text* text = t.get()) text->SetText(std::to_string(value));
}

}  // namespace

// ---- PriceTag -------------------------------------------------------------------------------

void PriceTag::Start() {
    if (!tag) Log::Warning("PriceTag '", object()->name, "': use the single-tag layout (set 'tag')");
}

void PriceTag::SetPrice(const std::optional<Price>& price) {
    if (tag) {
        if (!price) {
            Show(tag, false);
            return;
        }
        Show(tag, true);
        Object* icon = nullptr;
        std::string shown;
        if (price->Gems > 0) {
            icon = gem.get();
            shown = std::to_string(price->Gems);
        } else if (price->GemsPlus > 0) {
            icon = gemPlus.get();
            shown = std::to_string(price->GemsPlus);
        } else if (price->Coins > 0) {
            icon = coin.get();
            shown = std::to_string(price->Coins);
        } else {
            shown = price->Cash.value_or("");
        }
        for (Object* o : {gem.get(), gemPlus.get(), coin.get()}) Show(o, o && o == icon);
        if (Text* t = text.get()) t->SetText(shown);
        return;
    }
    if (!price) {
        Show(object(), false);
        return;
    }
    Show(object(), true);
    if (price->Cash) {
        Show(cashTag, true);
        if (Text* t = cashText.get()) t->SetText(*price->Cash);
        Show(gemsTag, false);
        Show(coinsTag, false);
    } else if (price->Gems <= 0) {
        Show(coinsTag, true);
        Write(coinsText, price->Coins);
        Show(cashTag, false);
        Show(gemsTag, false);
    } else {
        Show(gemsTag, true);
        Write(gemsText, price->Gems);
        Show(cashTag, false);
        Show(coinsTag, false);
    }
}

// ---- PurchaseAlert --------------------------------------------------------------------------

void PurchaseAlert::Open(const std::string& title, const std::string& message, int32_t c, int32_t j, Callback cb) {
    Show(object(), true);
    if (Text* t = titleText.get()) t->SetText(title);
    if (Text* t = messageText.get()) t->SetText(message);
    Show(watchAdButton, false);
    if (j <= 0) {
        Show(coinsPriceTag, true);
        Write(coinsPriceText, c);
        Show(jamsPriceTag, false);
    } else {
        Show(jamsPriceTag, true);
        Write(jamsPriceText, j);
        Show(coinsPriceTag, false);
    }
    coins = c;
    jams = j;
    callback = std::move(cb);
    if (EventSystem* events = EventSystem::current(); events && confirmButton)
        events->SetSelectedGameObject(confirmButton->object());
}

void PurchaseAlert::Confirm() {
    AudioManager::PlayClick();
    // A copy: the purchase may open the alert again with a new callback.
    if (Callback cb = callback) cb(coins, jams);
}

void PurchaseAlert::Hide(bool click) {
    if (click) AudioManager::PlayClick();
    Show(object(), false);
}

bool PurchaseAlert::visible() const { return object()->activeSelf(); }

bool PurchaseAlert::Back() {
    if (!visible()) return false;
    Hide(true);
    return true;
}

// ---- ConverterScript ------------------------------------------------------------------------

void ConverterScript::Try(int32_t price, const std::string& w, const std::optional<std::string>& v,
                          const std::string& a, ConverterAction func) {
    if (!func || func(false, std::nullopt)) return;
    Open(price, w, v, a, [func](bool, const std::optional<std::string>& transaction) { func(true, transaction); });
}

void ConverterScript::Open(int32_t c, const std::string& w, const std::optional<std::string>& v,
                           const std::string& a, ConverterCallback cb) {
    world = w;
    vehicle = v;
    action = a;
    callback = std::move(cb);
    const int32_t missing = std::max(0, c - GameManager::coins());
    gems = ServerLink::Configuration().ConvertToGems(missing);
    if (Text* t = coinsText.get()) t->SetText(std::to_string(missing));
    ModalPanel* modal = ModalPanel::instance();
    panel = Ref<ModalPanel>(modal);
    if (!modal) return;
    ModalPanel::Options o;
    o.contentTransform = GetComponent<RectTransform>();
    o.yesAction = [self = Ref<ConverterScript>(this)](ModalPanel*) {
        if (ConverterScript* s = self.get()) s->Convert();
    };
    o.price = Price(gems, 0, 0, std::nullopt);
    o.noAction = [](ModalPanel* p) { p->Dismiss(); };
    modal->Show(o);
}

void ConverterScript::Convert() {
    if (ModalPanel* p = panel.get()) p->Dismiss();
    if (GameManager::gems() >= gems) {
        if (ConverterCallback cb = callback) cb(true, std::nullopt);
    }
    AudioManager::PlayClick();
}

// ---- ActivityIndicator ----------------------------------------------------------------------

namespace {
Ref<ActivityIndicator>& Current() {
    static Ref<ActivityIndicator> current;
    return current;
}
}  // namespace

ActivityIndicator* ActivityIndicator::instance() { return Current().get(); }

void ActivityIndicator::Awake() {
    ActivityIndicator* first = instance();
    if (first && first != this && !first->object()->destroyPending()) {
        Destroy(object());
        return;
    }
    Current() = Ref<ActivityIndicator>(this);
    DontDestroyOnLoad(object());
}

void ActivityIndicator::OnDestroy() {
    if (instance() == this) Current() = Ref<ActivityIndicator>();
}

void ActivityIndicator::Show(std::function<void()> callback) {
    ActivityIndicator* a = instance();
    if (!a) {
        if (callback) callback();
        return;
    }
    Object* overlay = a->canvas ? a->canvas.get() : nullptr;
    if (a->shown_ && overlay && overlay->activeSelf()) {
        if (callback) callback();
        return;
    }
    a->showCallback = std::move(callback);
    a->shownAtFrame_ = Time::frameCount();
    if (overlay) overlay->SetActive(true);
    if (Animator* anim = a->animator.get()) anim->SetBool("loaded", false);
    else a->OnAnimationEvent(0);
}

void ActivityIndicator::Hide() {
    ActivityIndicator* a = instance();
    if (!a) return;
    a->shown_ = false;
    Animator* anim = a->animator.get();
    if (anim) anim->SetBool("loaded", true);
    // Work answered in the frame it was asked for: the animator never saw the overlay wanted, so
    // no hide animation will come to put it away. Whatever waited for it runs, and it goes now.
    if (!anim || a->shownAtFrame_ == Time::frameCount()) {
        a->shownAtFrame_ = -1;
        if (auto cb = std::move(a->showCallback)) {
            a->showCallback = nullptr;
            cb();
        }
        a->OnAnimationEvent(1);
    }
}

void ActivityIndicator::OnAnimationEvent(int32_t tag) {
    if (tag == 0) {
        shown_ = true;
        if (auto cb = std::move(showCallback)) {
            showCallback = nullptr;
            cb();
        }
    } else if (tag == 1) {
        shown_ = false;
        if (Object* o = canvas.get()) o->SetActive(false);
    }
}

}  // namespace skarvel
