/*
 * Drives one reusable dialog object through showing, button presses and dismissal. Show refills
 * the same texts, buttons and content slot each time, measures the result, activates the dialog
 * and moves the input focus into it. A button runs the caller's action, which usually calls
 * Dismiss; that plays the hide animation, and OnHideAnimationEnd then deactivates the object and
 * runs the stored callback. The scene's own font sizes and box height must be read before the
 * first Show changes them, so both Awake and Show call ReadDefaults. ModalNestedPanel forwards the
 * animation ends from a child object.
 */
#include "game/menus/ModalPanel.h"

#include <algorithm>

#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "game/audio/AudioManager.h"
#include "game/localization/Localization.h"

namespace skarvel {

namespace {

Ref<ModalPanel>& Remembered() {
    static Ref<ModalPanel> panel;
    return panel;
}

// Accepts null, and skips SetActive when the object's own flag already matches.
void SetShown(Component* c, bool on) {
    if (c && c->object()->activeSelf() != on) c->object()->SetActive(on);
}

}  // namespace

// Reuses the remembered panel while it is alive and not about to be destroyed. Otherwise it
// searches active objects first and inactive ones second, so an active panel wins over a hidden
// one. Callers must handle null.
ModalPanel* ModalPanel::instance() {
    Ref<ModalPanel>& remembered = Remembered();
    if (ModalPanel* p = remembered.get(); p && !p->object()->destroyPending()) return p;
    // The dialog object is inactive between dialogs, and the panel usually sits on it.
    ModalPanel* found = FindObjectOfType<ModalPanel>();
    if (!found) found = FindObjectOfType<ModalPanel>(true);
    if (!found) {
        Log::Error("ModalPanel: one active modal panel must be present in the scene");
        remembered = Ref<ModalPanel>();
        return nullptr;
    }
    remembered = Ref<ModalPanel>(found);
    // Its object may never have been active, so Awake may not have run yet.
    found->ReadDefaults();
    return found;
}

void ModalPanel::Awake() { ReadDefaults(); }

// Runs its body once. Show and Fit later overwrite the font sizes and the box height, so a second
// reading would take a shrunken dialog's values as the defaults. The message size comes from the
// first child of the messages layout.
void ModalPanel::ReadDefaults() {
    if (defaultsRead_) return;
    defaultsRead_ = true;
    if (Text* t = titleText.get()) defaultTitleFontSize = t->fontSize;
    if (RectTransform* box = popUpTransform.get()) boxHeight_ = int32_t(box->sizeDelta().y);
    if (RectTransform* layout = messagesLayout.get()) {
        Transform& lt = layout->object()->transform();
        if (lt.childCount() > 0)
            if (Text* line = lt.GetChild(0)->object()->GetComponent<Text>()) defaultMessageFontSize = line->fontSize;
        if (!messagesLayoutGroup) messagesLayoutGroup = Ref<VerticalLayoutGroup>(layout->GetComponent<VerticalLayoutGroup>());
    }
}

Object* ModalPanel::dialogObject() const { return dialog ? dialog.get() : object(); }

bool ModalPanel::visible() const { return dialogObject()->activeSelf(); }

std::vector<Text*> ModalPanel::LineTexts() const {
    std::vector<Text*> out;
    if (!messagesLayout) return out;
    Transform& lt = messagesLayout->object()->transform();
    for (int i = 0; i < lt.childCount(); ++i) {
        Object* o = lt.GetChild(i)->object();
        // Destroyed lines remain children until the frame ends; they must not be resized as if
        // they were still in use.
        if (o->destroyPending()) continue;
        if (Text* t = o->GetComponent<Text>()) out.push_back(t);
    }
    return out;
}

// Reuses the existing children for the first lines, copies the first child for the rest, and
// removes the surplus. With three children and one line, the first is refilled and the other two
// go. An empty list only hides the layout and destroys nothing, so at least one child always
// survives here as the template for later dialogs.
void ModalPanel::SetLines(const std::vector<std::string>& lines, int32_t fontSize, TextAnchor alignment) {
    RectTransform* layout = messagesLayout.get();
    if (!layout) return;
    if (lines.empty()) {
        layout->object()->SetActive(false);
        return;
    }
    layout->object()->SetActive(true);
    Transform& lt = layout->object()->transform();
    std::vector<Object*> children;
    for (int i = 0; i < lt.childCount(); ++i)
        if (!lt.GetChild(i)->object()->destroyPending()) children.push_back(lt.GetChild(i)->object());
    if (children.empty()) {
        Log::Error("ModalPanel: the messages layout has no template line");
        return;
    }
    // Zero or a negative size means the size read from the scene.
    const int32_t size = fontSize > 0 ? fontSize : defaultMessageFontSize;
    for (size_t i = 0; i < lines.size(); ++i) {
        Object* line = i < children.size() ? children[i] : Instantiate(children[0], &lt);
        line->SetActive(true);
        if (Text* t = line->GetComponent<Text>()) {
            t->SetText(lines[i]);
            t->fontSize = size;
            t->alignment = alignment;
            t->SetContentDirty();
        }
    }
    if (VerticalLayoutGroup* g = messagesLayoutGroup.get()) g->childAlignment = alignment;
    LayoutRebuilder::MarkDirty();
    // Out of the layout at once; gone at the end of the frame.
    for (size_t i = lines.size(); i < children.size(); ++i) {
        children[i]->SetActive(false);
        Destroy(children[i]);
    }
}

// Lowers the title size one step at a time until the preferred height is within textsHeightLimit,
// or size 2 has been applied. Each pass measures before it changes anything, so texts that already
// fit keep the sizes Show gave them. Messages shrink in proportion, in whole numbers: with a title
// size of 60 and a default message size of 40, step 45 gives 45 * 40 / 60 = 30. A title size below
// 2 skips the fitting, which also rules out dividing by zero.
void ModalPanel::Fit(int32_t titleFontSize) {
    RectTransform* texts = textsTransform.get();
    if (!texts || titleFontSize < 2) return;
    std::vector<Text*> lines = LineTexts();
    for (int32_t s = titleFontSize; s >= 2; --s) {
        LayoutRebuilder::MarkDirty();
        // The layout has to be recomputed now, because the next line reads the height that the
        // previous pass's font sizes produce.
        LayoutRebuilder::Run();
        if (LayoutSizesOf(*texts, 1).preferred <= float(textsHeightLimit)) break;
        if (Text* t = titleText.get()) {
            t->fontSize = s;
            t->SetContentDirty();
        }
        for (Text* line : lines) {
            line->fontSize = s * defaultMessageFontSize / titleFontSize;
            line->SetContentDirty();
        }
    }
}

// Buttons are shared by successive dialogs, so the earlier handlers are removed first; otherwise
// one click would also run the previous dialog's action. The action is captured by value because
// the caller's Options may be gone by the time of the click, and the panel is looked up again
// then.
void ModalPanel::Wire(Button* button, const Action& action) {
    if (!button) return;
    button->onClick.calls.clear();
    button->onClick.RemoveAllListeners();
    Ref<ModalPanel> self(this);
    button->onClick.AddListener([self, action] {
        AudioManager::PlayClick();
        if (ModalPanel* p = self.get()) action(p);
    });
}

// Fills the dialog in a fixed order: content, texts, size, buttons, then activation and focus. It
// works on a hidden dialog and on one already up, and wasVisible decides how the show animation is
// started. Returns this panel.
ModalPanel* ModalPanel::Show(const Options& o) {
    ReadDefaults();
    Object* dlg = dialogObject();
    const bool wasVisible = dlg->activeSelf();
    hiding_ = false;
    // Dropped without being called: the callback belonged to the dialog that is being replaced.
    dismissCallback = nullptr;

    // The box at full size (an interrupted hide may have left it smaller).
    if (RectTransform* box = popUpTransform.get()) box->object()->transform().SetLocalScale({1, 1, 1});

    // Custom content, second in the box.
    if (contentTransform && contentTransform.get() != o.contentTransform) SetShown(contentTransform.get(), false);
    contentTransform = Ref<RectTransform>(o.contentTransform);
    if (RectTransform* content = o.contentTransform) {
        if (RectTransform* box = popUpTransform.get()) {
            content->object()->transform().SetParent(&box->object()->transform(), false);
            content->SetAnchoredPosition({0, 0});
            // Index 1 is the second position, as sibling indices start at 0.
            content->object()->transform().SetSiblingIndex(1);
        }
        content->object()->SetActive(true);
    }

    if (Text* t = titleText.get()) {
        if (o.title) {
            t->object()->SetActive(true);
            t->SetText(*o.title);
            t->fontSize = o.titleFontSize > 0 ? o.titleFontSize : defaultTitleFontSize;
            t->fontStyle = o.titleFontStyle;
            t->SetContentDirty();
        } else {
            t->object()->SetActive(false);
        }
    }

    // Lines, without gaps for the missing ones.
    std::vector<std::string> lines;
    if (o.message) lines.push_back(*o.message);
    for (const auto& m : o.messages)
        if (m) lines.push_back(*m);
    SetLines(lines, o.messageFontSize, o.messageAligment);

    // Shrink the texts until they fit, measured on the active dialog.
    if (RectTransform* box = popUpTransform.get()) box->SetSizeDelta({box->sizeDelta().x, float(boxHeight_)});
    if (o.title || !lines.empty()) {
        dlg->SetActive(true);
        Fit(o.titleFontSize);
        // A dialog of texts alone is only as tall as they need.
        if (RectTransform* box = popUpTransform.get(); box && textsTransform && !o.contentTransform) {
            LayoutRebuilder::MarkDirty();
            LayoutRebuilder::Run();
            const float texts = LayoutSizesOf(*textsTransform, 1).preferred;
            // Adds the part of the box that is not text to the measured height. With a box of 900
            // and a limit of 600, texts of 200 give 200 + 300 = 500, while texts of 100 give 400,
            // raised to 460. The inner min keeps the lower bound from exceeding the upper one when
            // the box itself is under 460, as std::clamp requires.
            const float height = std::clamp(texts + float(boxHeight_ - textsHeightLimit), std::min(460.0f, float(boxHeight_)),
                                            float(boxHeight_));
            box->SetSizeDelta({box->sizeDelta().x, height});
        }
        // Undoes the activation made for measuring, so that the final SetActive below is a real
        // change from inactive to active and starts the show animation.
        if (!wasVisible) dlg->SetActive(false);
    }

    if (Button* yes = yesButton.get()) {
        SetShown(yes, bool(o.yesAction));
        if (o.yesAction) {
            Wire(yes, o.yesAction);
            if (PriceTag* tag = priceTag.get()) tag->SetPrice(o.price);
        }
    }
    if (Button* no = noButton.get()) {
        SetShown(no, bool(o.noAction));
        if (o.noAction) Wire(no, o.noAction);
    }
    if (Button* close = closeButton.get()) {
        SetShown(close, bool(o.closeAction));
        if (o.closeAction) {
            Wire(close, o.closeAction);
            if (CloseButtonTimer* timer = closeButtonTimer.get()) timer->SetupTimer(o.closeDelay);
        }
    }

    // Up it comes; the show animation starts the countdown at its end.
    customAction = o.customAction;
    // An object that is already active gets no new activation, so its show state is played by
    // name. Without a running animator no end event would come, and the end is called directly.
    if (wasVisible) {
        if (Animator* a = animator.get(); a && a->isActiveAndEnabled()) a->Play("show");
        else OnShowAnimationEnd();
    } else {
        dlg->SetActive(true);
        if (!animator || !animator->isActiveAndEnabled()) OnShowAnimationEnd();
    }
    // Both calls come after the buttons are shown or hidden and the dialog is active, since they
    // choose by those flags.
    LinkNavigation();
    SelectFirstButton();
    return this;
}

// Rebuilt for each dialog because the set of shown buttons changes. Null neighbours stop the focus
// at the edges. Down from the close button leads to the last button in the row: no when it is
// shown, otherwise yes.
void ModalPanel::LinkNavigation() {
    // The arrows stay inside the dialog: yes and no in a row, the close button above them.
    std::vector<Button*> row;
    for (Button* b : {yesButton.get(), noButton.get()})
        if (b && b->object()->activeSelf()) row.push_back(b);
    Button* close = closeButton.get();
    if (close && !close->object()->activeSelf()) close = nullptr;
    auto ref = [](Selectable* s) { return Ref<Selectable>(s); };
    for (size_t i = 0; i < row.size(); ++i) {
        Navigation& n = row[i]->navigation;
        n.mode = NavigationMode::Explicit;
        n.selectOnLeft = ref(i > 0 ? row[i - 1] : nullptr);
        n.selectOnRight = ref(i + 1 < row.size() ? row[i + 1] : nullptr);
        n.selectOnUp = ref(close);
        n.selectOnDown = ref(nullptr);
    }
    if (close) {
        Navigation& n = close->navigation;
        n.mode = NavigationMode::Explicit;
        n.selectOnLeft = n.selectOnUp = n.selectOnRight = ref(nullptr);
        n.selectOnDown = ref(row.empty() ? nullptr : row.back());
    }
}

// Prefers yes, then no, then close, passing over those that are hidden or not interactable. If
// none qualifies, the selection stays as it was.
void ModalPanel::SelectFirstButton() {
    EventSystem* events = EventSystem::current();
    if (!events) return;
    for (Button* b : {yesButton.get(), noButton.get(), closeButton.get()})
        if (b && b->object()->activeInHierarchy() && b->IsInteractable()) {
            events->SetSelectedGameObject(b->object());
            return;
        }
}

// Hides custom content at once, then stores the callback for the end of the hide animation. When
// the dialog is not visible or no animator can run, that end is called directly, so the callback
// runs before Dismiss returns.
void ModalPanel::Dismiss(std::function<void()> callback) {
    if (contentTransform) {
        SetShown(contentTransform.get(), false);
        contentTransform = Ref<RectTransform>();
    }
    dismissCallback = std::move(callback);
    Animator* a = animator.get();
    if (!visible() || !a || !a->isActiveAndEnabled()) {
        OnHideAnimationEnd();
        return;
    }
    hiding_ = true;
    a->Play("hide");
}

void ModalPanel::OnCustomAction(int32_t value) {
    if (customAction) customAction(this, value);
}

// Walks up from the object itself, so the nearest enclosing panel is found; null input gives null.
ModalPanel* ModalPanel::getCurrent(Object* o) {
    for (; o; o = o->transform().parent() ? o->transform().parent()->object() : nullptr)
        if (ModalPanel* p = o->GetComponent<ModalPanel>()) return p;
    return nullptr;
}

// Without a panel in the scene it returns early and the callback is not run.
void ModalPanel::ShowFailed(std::function<void()> callback) {
    ModalPanel* panel = instance();
    if (!panel) return;
    Options o;
    o.title = Localization::GetText("store.failed");
    o.messageAligment = TextAnchor::UpperCenter;
    o.yesAction = [callback](ModalPanel* p) { p->Dismiss(callback); };
    panel->Show(o);
}

// Starts the close countdown only when the close button is shown, after Show has set its delay.
void ModalPanel::OnShowAnimationEnd() {
    if (CloseButtonTimer* timer = closeButtonTimer.get(); timer && closeButton && closeButton->object()->activeSelf())
        timer->StartTimer();
}

// Reached from the animation event or directly from Dismiss. Focus is cleared only if it lies
// inside this panel, so a selection elsewhere is left alone.
void ModalPanel::OnHideAnimationEnd() {
    hiding_ = false;
    // Gone before the callback runs, so a dialog it opens starts afresh.
    Object* dlg = dialogObject();
    if (EventSystem* events = EventSystem::current()) {
        Object* selected = events->currentSelectedGameObject();
        if (selected && getCurrent(selected) == this) events->SetSelectedGameObject(nullptr);
    }
    if (dlg->activeSelf()) dlg->SetActive(false);
    // The callback is moved to a local and the member cleared before the call, so the callback can
    // call Show or Dismiss and the new dialog's callback is not overwritten afterwards.
    if (auto callback = std::move(dismissCallback)) {
        dismissCallback = nullptr;
        callback();
    }
}

// Tries close, then no, then yes, and presses the first one that is active, so the key takes the
// same path as a click.
bool ModalPanel::Back() {
    if (!visible()) return false;
    // Swallows the key during the hide animation; pressing a button again could start a second
    // dismissal and replace the waiting callback.
    if (hiding_) return true;
    if (Button* close = closeButton.get(); close && close->object()->activeInHierarchy()) {
        close->Press();
        return true;
    }
    if (Button* no = noButton.get(); no && no->object()->activeInHierarchy()) {
        no->Press();
        return true;
    }
    // A notice with only its yes button: Escape is the same answer, the only one there is.
    if (Button* yes = yesButton.get(); yes && yes->object()->activeInHierarchy()) {
        yes->Press();
        return true;
    }
    // A dialog without buttons (the rating stars) answers through its content; Escape closes it
    // unanswered, so a player without a pointer is never held there.
    Dismiss();
    return true;
}

void ModalNestedPanel::Awake() {
    // Keeps a panel that is already set. Otherwise the search starts at the parent and includes
    // inactive objects, because the dialog may be inactive.
    if (!modalPanel && object()->transform().parent())
        modalPanel = Ref<ModalPanel>(object()->transform().parent()->object()->GetComponentInParent<ModalPanel>(true));
}

void ModalNestedPanel::OnShowAnimationEnd() {
    if (ModalPanel* p = modalPanel.get()) p->OnShowAnimationEnd();
}

void ModalNestedPanel::OnHideAnimationEnd() {
    object()->SetActive(false);
    if (ModalPanel* p = modalPanel.get())
        if (auto callback = std::move(p->dismissCallback)) {
            p->dismissCallback = nullptr;
            callback();
        }
}

}  // namespace skarvel
