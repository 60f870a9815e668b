#pragma once

// The field's one rule for a brick or grain about to take values: one that has held no
// value yet (fresh) takes the first value as its constant; a constant that the values
// would leave unchanged stays and nothing is allocated; anything else gets its storage,
// and running out of memory is an answer, not an exception.

#include "DensityField/DensityField.h"

namespace Kv
{

enum class EWrite
{
    eSkip,        // the values change nothing: leave the brick or grain as it is
    eWrite,       // it has its grains (brick) or its block (grain): write
    eOutOfMemory, // the storage could not be had; nothing changed but a fresh constant
};

// fnChanges(constant) tells whether the values would change a brick or grain constant
// with that value. The caller holds the brick's write lock or owns the field alone.
template <class FChanges>
EWrite eBrickWrite(CDensityField::CBrick& oBrick, unsigned short tFirst, FChanges&& fnChanges)
{
    if (oBrick.bHasGrains())
        return EWrite::eWrite;
    if (oBrick.m_bFresh)
        oBrick.SetConstantUnlocked(tFirst);
    if (!fnChanges(oBrick.tConstant()))
        return EWrite::eSkip;
    return oBrick.bTryAllocate() ? EWrite::eWrite : EWrite::eOutOfMemory;
}

// The same for a grain; its block is filled with its constant before the caller writes.
template <class FChanges>
EWrite eGrainWrite(CDensityField::CGrain& oGrain, unsigned short tFirst, FChanges&& fnChanges)
{
    if (oGrain.bHasData())
        return EWrite::eWrite;
    if (oGrain.m_bFresh)
        oGrain.SetToConstantValue(tFirst);
    if (!fnChanges(oGrain.m_tConstant))
        return EWrite::eSkip;
    return oGrain.bAllocate(true) ? EWrite::eWrite : EWrite::eOutOfMemory;
}

// The rule for values that are all one value v.
inline auto fnDiffersFrom(unsigned short v)
{
    return [v](unsigned short c) { return c != v; };
}

} // namespace Kv
