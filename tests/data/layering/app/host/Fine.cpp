#include "platform/plugins/VantorPlugins.h"
