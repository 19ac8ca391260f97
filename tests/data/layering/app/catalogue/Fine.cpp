#include "app/catalogue/hubScreen.h"
#include "app/gamepage/screenGame.h"
#include "gamepage/GamePageHost.h"
#include <app/games/InternetImage.h>
#include "Local.h"
#include <nlohmann/json.hpp>
#include <string>
