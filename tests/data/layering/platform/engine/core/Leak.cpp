#include "app/core/AppServices.h"
#include "platform/engine/core/Log.h"
