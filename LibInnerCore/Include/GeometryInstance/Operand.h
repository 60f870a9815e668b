#pragma once

// The operand interface lives below the geometry that implements it; included here under its
// former name.
#include "Operand/Operand.h"
