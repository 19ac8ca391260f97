#include "app/signin/loginScreen.h"  // leak
#include "app/time/TimeService.h"
