#include "../signin/X.h"
#include "emulator/Server.h"
#include "platform/plugins/VantorPlugins.h"
