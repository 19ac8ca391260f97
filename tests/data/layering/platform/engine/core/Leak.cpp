#include "app/core/AppServices.h"  // leak
#include "platform/engine/core/Log.h"
