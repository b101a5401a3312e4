#include "game/server/Registration.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/services/DeviceFacts.h"
#include "engine/services/PushTokenService.h"
#include "engine/services/SocialLoginService.h"
#include "game/core/AndroidHelper.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/GameManager.h"
#include "game/core/Level.h"
#include "game/core/ManagerWrapper.h"
#include "game/core/Registration.h"
#include "game/core/ServerLink.h"
#include "game/core/Utility.h"
#include "game/core/World.h"
#include "game/ghosts/Registration.h"
#include "game/server/AnswerEffects.h"
#include "game/server/JsonReading.h"
#include "game/server/NotificationManager.h"
#include "game/server/ServerManager.h"
#include "game/server/ServerTransport.h"

namespace skarvel {

void RegisterGameServerTypes() {
    RegisterGameCoreTypes();
    RegisterGameGhostsTypes();
    TypeRegistry::RegisterComponent<ServerManager>("ServerManager");
    TypeRegistry::RegisterComponent<BaseNotificationManagerImpl>("BaseNotificationManagerImpl");
    TypeRegistry::RegisterComponent<NotificationManagerImpl>("NotificationManagerImpl");
}

}  // namespace skarvel
