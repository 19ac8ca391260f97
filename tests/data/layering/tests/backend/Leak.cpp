#include "platform/engine/net/detail/Worker.h"  // leak
