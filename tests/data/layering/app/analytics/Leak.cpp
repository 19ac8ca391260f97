#include "app/analytics/AnalyticsManager.h"
#include "app/social/friendsScreen.h"  // leak
#include <app/signin/loginScreen.h>  // leak
#include "core/AppServices.h"  // leak
  #  include   <core/zirivaDadoSystem.h>  // leak
