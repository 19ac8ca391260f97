#include <app/core/zirivaDadoSystem.h>  // leak
#include <string>
