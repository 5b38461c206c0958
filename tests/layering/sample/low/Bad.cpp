#include "high/B.h"
#include <SDL.h>
#include "low/A.h"
