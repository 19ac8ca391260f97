#include "app/core/AppServices.h"
