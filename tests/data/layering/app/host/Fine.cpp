#include "platform/plugins/VantorPlugins.h"
#include "app/social/SocialScreens.h"
#include <app/inbox/InboxPopupScreen.h>
