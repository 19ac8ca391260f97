#include "platform/backend/detail/Core.h"
