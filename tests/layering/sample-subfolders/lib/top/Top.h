#pragma once
#include "lib/mid/Mid.h"
