#pragma once

// The sparse fields' read and write accessors for loops over their voxels: the grid's
// (SparseGrid/GridAccessors.h), compiled with the fields.

#include "SparseField/SparseField.h"
#include "SparseGrid/GridAccessors.h"

namespace Kv
{

#define PLEXA_SPARSE_ACCESSORS_EXTERN(T, TSum)                                                               \
    extern template class TReadAccessor<TSparseField<T, TSum>>;                                              \
    extern template class TWriteAccessor<TSparseField<T, TSum>>;
PLEXA_SPARSE_FIELD_TYPES(PLEXA_SPARSE_ACCESSORS_EXTERN)
#undef PLEXA_SPARSE_ACCESSORS_EXTERN

} // namespace Kv
