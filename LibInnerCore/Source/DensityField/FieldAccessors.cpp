/*
 * Instantiates the sparse grid's read and write accessor templates for density fields.
 */
#include "DensityField/FieldAccessors.h"

#include "SparseGrid/GridAccessorsImpl.h"

namespace Kv
{

template class TReadAccessor<CDensityField>;
template class TWriteAccessor<CDensityField>;

} // namespace Kv
