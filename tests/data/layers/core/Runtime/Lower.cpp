#include "Runtime/Lower.h"
#include "Project/Upper.h"
