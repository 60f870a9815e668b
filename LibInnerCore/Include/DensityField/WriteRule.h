#pragma once

// The grid core keeps this header; included here under its former name.
#include "SparseGrid/WriteRule.h"
