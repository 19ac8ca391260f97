#include "app/catalogue/HubServices.h"

namespace Vantor {

HubServices& HubServices::Get() {
    static HubServices services;
    return services;
}

void HubServices::Reset() {
    appVersion = nullptr;
    launchUrl = nullptr;
    openUrl = nullptr;
    showAlert = nullptr;
    clearCookies = nullptr;
    isUserValidated = nullptr;
    addDeepLinkFriendRequest = nullptr;
    uploadPushToken = nullptr;
    requestNotificationPermissions = nullptr;
    showFAQs = nullptr;
    showFAQByPublishId = nullptr;
    deepLinkActivated.Clear();
}

}  // namespace Vantor
