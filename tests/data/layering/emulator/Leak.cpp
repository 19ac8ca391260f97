#include "app/core/AppServices.h"  // leak
