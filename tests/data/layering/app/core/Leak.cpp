#include "../signin/X.h"  // leak
#include "emulator/Server.h"  // leak
#include "platform/plugins/VantorPlugins.h"  // leak
