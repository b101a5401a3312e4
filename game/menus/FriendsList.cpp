#include "game/menus/FriendsList.h"

#include <algorithm>

#include "engine/content/Resources.h"
#include "engine/ui/EventSystem.h"
#include "game/audio/AudioManager.h"
#include "game/core/PrefsHelper.h"
#include "game/menus/LeaderboardScript.h"
#include "game/menus/PurchaseKit.h"
#include "game/server/ServerManager.h"

namespace skarvel {

void FriendsListRow::SetHighlighted(bool highlighted) {
    if (UiImage* bg = background.get()) bg->SetColor(highlighted ? highlightedColor : normalColor);
}

void FriendsList::Awake() {
    if (rowTemplate) rowTemplate->object()->SetActive(false);
}

void FriendsList::OnEnable() {
    highlightedFriend = GameManager::HighlightedFriend();
    if (!PrefsHelper::IsMessageShown("FriendsBadge", false)) {
        PrefsHelper::SetMessageShown("FriendsBadge");
        GameManager::StateChanged();
    }
    if (stateChanged_) GameManager::RemoveOnStateChanged(stateChanged_);
    Ref<FriendsList> self(this);
    stateChanged_ = GameManager::OnStateChanged([self] {
        if (FriendsList* f = self.get()) f->Refresh();
    });
}

void FriendsList::OnDisable() {
    if (stateChanged_) GameManager::RemoveOnStateChanged(stateChanged_);
    stateChanged_ = 0;
}

void FriendsList::Refresh() {
    if (RectTransform* box = scrollPanel.get()) {
        for (Transform* child : box->transform().children()) {
            Object* o = child->object();
            if (rowTemplate && o == rowTemplate->object()) continue;
            o->SetActive(false);
            Destroy(o);
        }
    }
    std::optional<std::vector<Friend>> friends = ServerManager::Friends();
    const bool any = friends && !friends->empty();
    if (Object* o = list.get()) o->SetActive(any);
    if (Object* o = empty.get()) o->SetActive(!any);
    if (!any || !scrollPanel || !rowTemplate) return;
    for (const Friend& f : *friends) {
        FriendsListRow* row = Instantiate(rowTemplate.get(), &scrollPanel->transform());
        row->object()->SetActive(true);
        if (Text* t = row->nick.get()) t->SetText(f.nick);
        if (Text* t = row->vehicles.get()) t->SetText(std::to_string(f.vehicles));
        if (Text* t = row->scores.get()) t->SetText(std::to_string(f.scores));
        row->SetHighlighted(highlightedFriend && f.invite == *highlightedFriend);
        Button* reward = row->rewardButton.get();
        if (!reward) continue;
        reward->object()->SetActive(f.reward > 0);
        if (f.reward <= 0) continue;
        if (Text* t = row->rewardText.get()) t->SetText(std::to_string(f.reward));
        Ref<FriendsList> self(this);
        reward->onClick.AddListener([self, f] {
            if (FriendsList* list = self.get()) list->CollectReward(f);
        });
    }
}

void FriendsList::CollectReward(const Friend& friendInfo) {
    AudioManager::PlayClick();
    // One claim per friend at a time: a second tap before the answer would ask twice.
    if (!collecting_.insert(friendInfo.invite).second) return;
    Ref<FriendsList> self(this);
    if (!ServerManager::instance()) {
        collecting_.erase(friendInfo.invite);
        return;
    }
    ActivityIndicator::Show([self, friendInfo] {
        ServerManager::CollectFriendReward(friendInfo, [self, friendInfo](bool success) {
            if (FriendsList* list = self.get()) list->collecting_.erase(friendInfo.invite);
            if (success) {
                // The answer's own list (when it carried one) says what is still waiting: a claim
                // may be cut short by the daily limit, and only what the server paid is added.
                int32_t left = 0;
                if (ServerManager* server = ServerManager::instance(); server && server->friends) {
                    for (Friend& f : *server->friends) {
                        if (f.invite != friendInfo.invite) continue;
                        if (f.reward > 0 && f.reward < friendInfo.reward) left = f.reward;
                        // Unchanged means the answer brought no list: it is all collected.
                        else if (f.reward == friendInfo.reward) f.reward = 0;
                    }
                }
                GameManager::AddGems(friendInfo.reward - left, true);
            }
            ActivityIndicator::Hide();
        });
    });
}

void FriendsList::Update() {
    EventSystem* events = EventSystem::current();
    ScrollRect* s = scroll.get();
    if (!events || !s || !scrollPanel) return;
    Object* selected = events->currentSelectedGameObject();
    if (selected == lastSelected_.get()) return;
    lastSelected_ = Ref<Object>(selected);
    if (selected && selected->transform().IsChildOf(&scrollPanel->transform()))
        if (auto* rt = selected->GetComponent<RectTransform>()) s->EnsureVisible(*rt);
}

bool FriendsList::OnKeyDown() { return isActiveAndEnabled() && PanelKeys(scroll.get(), closeButton.get()); }

}  // namespace skarvel
