#include "app/feedback/popupSurvey.h"  // leak
