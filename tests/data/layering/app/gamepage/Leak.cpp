#include "app/games/CatalogueRecords.h"
#include "app/catalogue/hubScreen.h"  // leak
