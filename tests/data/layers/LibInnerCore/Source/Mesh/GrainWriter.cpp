// A mesh file that reaches into grain storage: the check must refuse it.
#include "SparseGrid/GrainCore.h"
