// The shaper framework knows no shaper family: this include must be refused.
#include "Modelling/Filter.h"
