/*
 * Defines the build text; the included extern declaration gives it external linkage.
 */
#include "Runtime/BuildNumber.h"

const char BUILD_NUMBER[] = "5.23.3";
