#pragma once
#include "Runtime/Lower.h"
#include "Quantity.h"
