#pragma once
// The catalogue model lives with the replies built from it (server/replies), which both back
// ends share; this name stays for the code that includes it from here.
#include "server/replies/Catalog.h"
