// The sparse fields of other value types than densities: their statistics hooks, Simplify
// and re-gridding, and the grid compiled for each of their value types.

#include "SparseField/SparseField.h"

#include "SparseField/SparseFieldAccessors.h"
#include "SparseGrid/GridAccessorsImpl.h"
#include "SparseGrid/SparseGridImpl.h"

namespace Kv
{

namespace
{
// The overloads must stand before the templates that call them: built-in types get no
// argument-dependent lookup, so later ones would not be found.
inline void AddValue(unsigned int& nSum, unsigned char t)
{
    nSum += t;
}
inline unsigned char tMean(unsigned int nSum)
{
    // Dividing by 4096 drops the fraction: 4095 voxels of 200 and one of 0 sum to 819000, which
    // gives 199. The largest sum, 4096 * 255 = 1044480, fits the type easily.
    return static_cast<unsigned char>(nSum >> 12);
}
inline void AddValue(unsigned long long& nSum, unsigned int t)
{
    nSum += t;
}
inline unsigned int tMean(unsigned long long nSum)
{
    return static_cast<unsigned int>(nSum >> 12);
}
inline void AddValue(long long& lnSum, int t)
{
    lnSum += t;
}
inline int tMean(long long lnSum)
{
    // For negative sums the shift rounds down, not towards zero: a sum of -1 gives -1, while +1
    // gives 0.
    return int(lnSum >> 12);
}
inline void AddValue(TColorSum& oSum, const S32BitColor& t)
{
    oSum.a[0] += t.r;
    oSum.a[1] += t.g;
    oSum.a[2] += t.b;
    oSum.a[3] += t.a;
}
inline S32BitColor tMean(const TColorSum& oSum)
{
    // Each channel is averaged on its own, alpha included, with no weighting between them.
    return S32BitColor{uint8_t(oSum.a[0] >> 12), uint8_t(oSum.a[1] >> 12), uint8_t(oSum.a[2] >> 12),
                       uint8_t(oSum.a[3] >> 12)};
}
} // namespace

template <typename TValue, typename TSumType>
void TSumStatistics<TValue, TSumType>::AddToSum(TSum& oSum, const TValue& t)
{
    AddValue(oSum, t);
}

template <typename TValue, typename TSumType>
TValue TSumStatistics<TValue, TSumType>::tMeanOf4096(const TSum& oSum)
{
    return tMean(oSum);
}

// Analyses a block of 4096 values in one pass. True means that all are equal; then neither output
// is written and the caller has to take the value from the block. False means a mixed block, with
// its mean and the box of its non-zero values filled in.
template <typename TValue, typename TSumType>
bool TSumStatistics<TValue, TSumType>::bAnalyzeBlock(const TValue* pt, const void*, TValue* ptMean,
                                                     TYIntegerBox<unsigned char>* poOccupied)
{
    const TValue tFirst = pt[0];
    bool bAllEqual = true;
    TSum oSum{};
    // Starts inverted, so the first non-zero value sets both corners. The upper corner is
    // exclusive: a single value at (3, 0, 15) gives (3, 0, 15) to (4, 1, 16). An upper x still at
    // 0 means that none was found.
    TY3IntVector<int> vecLow(16, 16, 16), vecHigh(0, 0, 0);
    for (int z = 0, v = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x, ++v)
            {
                const TValue& t = pt[v];
                AddValue(oSum, t);
                bAllEqual &= t == tFirst;
                if (!(t == TValue{}))
                {
                    vecLow = vecLow.vecComponentMin({x, y, z});
                    vecHigh = vecHigh.vecComponentMax({x + 1, y + 1, z + 1});
                }
            }
    if (bAllEqual)
        return true;
    poOccupied->SetEmpty();
    if (vecHigh.x > 0)
        *poOccupied =
            TYIntegerBox<unsigned char>({uint8_t(vecLow.x), uint8_t(vecLow.y), uint8_t(vecLow.z)},
                                        {uint8_t(vecHigh.x), uint8_t(vecHigh.y), uint8_t(vecHigh.z)});
    *ptMean = tMean(oSum);
    return false;
}

template <typename T, typename TSum>
void TSparseField<T, TSum>::Simplify(IYActionProgress* poProgress, bool bShrink)
{
    constexpr uint64_t nFieldBytes = 512;
    // These fields need nothing extra per brick, so the callback is empty; the shared grid code
    // does the work.
    this->SimplifyGrid(poProgress, bShrink, nFieldBytes, [](const CBrick&, const TY3IntVector<int>&) {});
}

// Widens the box to whole bricks before comparing, so a box that leads to the present window
// returns true without touching any brick. When the window cannot be replaced, the error is set
// and false returned.
template <typename T, typename TSum> bool TSparseField<T, TSum>::bSetBrickBox(const TYIntegerBox<int>& oBox)
{
    const TYIntegerBox<int> oWindow = CVoxelSize::oExpandToBricks(oBox);
    if (oWindow.vecMin == m_oDataWindow.vecMin && oWindow.vecMax == m_oDataWindow.vecMax)
        return true;
    if (!this->bReplaceWindow(oWindow))
    {
        YSetError(QStringLiteral("bSetBrickBox: Out of memory"));
        return false;
    }
    return true;
}

// Generates the code for one pair of value and sum type. The member definitions are in source
// files, so other files depend on these instantiations to link. A new value type needs an entry in
// the list and its own AddValue and tMean.
#define PLEXA_SPARSE_FIELD(T, TSum)                                                                          \
    template struct TSumStatistics<T, TSum>;                                                                 \
    template class TSparseGrid<T, TSumStatistics<T, TSum>, SSparseBrickStatistics>;                          \
    template class TSparseField<T, TSum>;                                                                    \
    template class TReadAccessor<TSparseField<T, TSum>>;                                                     \
    template class TWriteAccessor<TSparseField<T, TSum>>;
PLEXA_SPARSE_FIELD_TYPES(PLEXA_SPARSE_FIELD)
#undef PLEXA_SPARSE_FIELD

} // namespace Kv
