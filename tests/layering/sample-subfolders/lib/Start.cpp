#include "lib/top/Top.h"
#include "lib/base/Base.h"
