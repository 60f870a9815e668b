// The runtime sits below the pool: a runtime file that includes the pool must be refused.
#include "Concurrency/Pool.h"
