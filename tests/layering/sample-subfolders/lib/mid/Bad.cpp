#include "lib/base/Base.h"
#include "lib/top/Top.h"
#include "lib/Start.h"
#include "lib/extra/Extra.h"
