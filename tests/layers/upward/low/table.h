#pragma once

#include "high/window.h"
#include "low/record.h"
