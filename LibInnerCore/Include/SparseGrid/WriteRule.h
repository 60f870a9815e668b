#pragma once

// The grid's one rule for a brick or grain about to take values: one that has held no
// value yet (fresh) takes the first value as its constant; a constant that the values
// would leave unchanged stays and nothing is allocated; anything else gets its storage,
// and running out of memory is an answer, not an exception. The same for the density
// field and the sparse fields of other value types (their bricks and grains answer the same
// calls).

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
template <class TBrick, class TValue, class FChanges>
EWrite eBrickWrite(TBrick& oBrick, const TValue& tFirst, FChanges&& fnChanges)
{
    if (oBrick.bHasGrains())
        return EWrite::eWrite;
    if (oBrick.bFresh())
        oBrick.SetConstantUnlocked(tFirst);
    if (!fnChanges(oBrick.tConstant()))
        return EWrite::eSkip;
    return oBrick.bTryAllocate() ? EWrite::eWrite : EWrite::eOutOfMemory;
}

// The same for a grain; its block is filled with its constant before the caller writes.
template <class TGrain, class TValue, class FChanges>
EWrite eGrainWrite(TGrain& oGrain, const TValue& tFirst, FChanges&& fnChanges)
{
    if (oGrain.bHasData())
        return EWrite::eWrite;
    if (oGrain.bFresh())
        oGrain.SetToConstantValue(tFirst);
    if (!fnChanges(oGrain.tConstant()))
        return EWrite::eSkip;
    return oGrain.bAllocate(true) ? EWrite::eWrite : EWrite::eOutOfMemory;
}

// The rule for values that are all one value v.
template <class TValue> auto fnDiffersFrom(const TValue& v)
{
    return [v](const TValue& c) { return c != v; };
}

} // namespace Kv
