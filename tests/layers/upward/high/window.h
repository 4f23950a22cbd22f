/*
 * Holds a Record by value, which needs its full definition included.
 */
#pragma once

#include "low/record.h"

struct Window
{
    Record shown;
};
