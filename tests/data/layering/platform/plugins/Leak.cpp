#include "platform/engine/core/Log.h"
#include "platform/engine/net/detail/Worker.h"  // leak
