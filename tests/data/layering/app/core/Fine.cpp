#include "app/signin/loginScreen.h"
#include "app/links/UrlParams.h"
