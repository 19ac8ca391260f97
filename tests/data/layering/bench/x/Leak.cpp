#include "tests/emulator/Fixture.h"  // leak
