#include "platform/engine/net/detail/Worker.h"
#include "platform/engine/core/Log.h"
