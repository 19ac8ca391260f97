#include "tests/emulator/Fixture.h"
