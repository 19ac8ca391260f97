#include "emulator/Server.h"
#include "platform/plugins/VantorPlugins.h"
#include "../signin/X.h"
