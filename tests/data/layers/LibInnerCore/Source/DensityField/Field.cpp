// The density field's folder is a grid folder: it may include the grain core.
#include "SparseGrid/GrainCore.h"
