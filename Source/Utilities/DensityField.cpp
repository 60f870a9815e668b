/*
 * Carries out the voxel field exports: making and copying fields, drawing and combining shapes,
 * single voxels, slices, measurements and surface searches. A handle leads to a CDensityInstance,
 * and several instances may share one field. Reads use that field as it stands. Changes, apart
 * from Simplify, first call poWritableField, which gives the instance a field of its own when
 * others hold it, or none when memory runs out. Exports that make an object run through
 * pCallHandle or pCallHandleOn, where an empty result means no handle.
 */
#include "Utilities/DensityField.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "DensityField/SurfacePoint.h"
#include "DensityField/ZSlice.h"
#include "GeometryInstance/DensityInstance.h"
#include "Math/Ray.h"
#include "Runtime/Error.h"
#include "SparseGrid/GridWalk.h"
#include "Undo/NullProgress.h"
#include "Utilities/DensityValues.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <cmath>
#include <new>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace DensityFieldBodies
{
namespace
{

using CSlice = CDensityField::CZSlice;
using CSurfacePoint = CDensityField::CSurfacePoint;

// A deep copy of the field; none when the copy ran out of memory. The copy constructor then
// reports "CopyDensity: Out of memory" and leaves a cleared field: every brick constant.
// Only a source with grains needs memory beyond the brick array (whose failure throws), and
// a good copy has grains wherever the source has them.
std::shared_ptr<CDensityField> poCopyOf(const CDensityField& oField)
{
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oField);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QStringLiteral("CopyDensity: Out of memory"));
        return nullptr;
    }
    // Since the copy constructor may return normally after running out of memory, success is
    // judged by comparing bricks. The walk stops at the first brick that has grains in the source
    // but none in the copy; a brick without grains in the source proves nothing and passes.
    const bool bWhole = GridWalk::bForEachBrick(oField, GridWalk::ERun::eHere,
                                                [&](const GridWalk::SBrick& o) {
                                                    return !oField.oBrick(o.nBrick).bHasGrains() ||
                                                           poCopy->oBrick(o.nBrick).bHasGrains();
                                                });
    // An incomplete copy is dropped here, so callers see either a whole field or none.
    return bWhole ? poCopy : nullptr;
}

// The instance's field after it was given a field of its own (other instances sharing the
// field keep it); the share keeps it alive while the operation runs. None when the copy
// ran out of memory: the instance keeps the shared field, unchanged. (The instance's own
// copy-on-write would then leave it a cleared field.)
std::shared_ptr<CDensityField> poWritableField(CDensityInstance& oInstance)
{
    // A count of 1 means that the instance alone holds the field. Shares held by running code
    // count too, so a caller that still keeps one makes this function copy. BooleanOperation
    // relies on that, and WriteVoxel takes care to avoid it.
    if (oInstance.poField().use_count() > 1)
    {
        std::shared_ptr<CDensityField> poCopy = poCopyOf(*oInstance.poField());
        if (!poCopy)
            return nullptr;
        // Only the content is exchanged, through a temporary instance around the copy. The
        // instance object stays the same, so the app's handle remains valid.
        oInstance.LinkContent(std::make_shared<CDensityInstance>(std::move(poCopy), nullptr));
    }
    // Must come after the checked copy: on a field that is still shared, this call would do the
    // copying itself, with no test of whether every brick came through.
    oInstance.MakeContentWritable();
    return oInstance.poField();
}

// A new instance without a source transform around the field; none for no field.
std::shared_ptr<IOperand::IItem> poNewInstance(std::shared_ptr<CDensityField> poField)
{
    // Passing none through lets the exports hand over an engine result directly, without testing
    // it first.
    if (!poField)
        return nullptr;
    return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
}

void ReportOutOfMemory(const char* szOperation)
{
    YSetError(QStringLiteral("%1: Out of memory").arg(QLatin1String(szOperation)));
}

// One axis is enough to make a box inverted. Equal minimum and maximum are not inverted: a box
// from (0,0,0) to (0,5,5) passes, one from (0,0,0) to (-1,5,5) does not.
bool bInverted(const TYIntegerBox<int>& oBox)
{
    return oBox.vecMax.x < oBox.vecMin.x || oBox.vecMax.y < oBox.vecMin.y || oBox.vecMax.z < oBox.vecMin.z;
}

// A surface point that keeps a share of the field it searches: the engine's surface point
// holds only a plain pointer, and an app may dispose of the field's handle first.
struct SSurfacePointWithField
{
    template <class... TArgs>
    explicit SSurfacePointWithField(std::shared_ptr<const CDensityField> poFieldShare, const TArgs&... args)
        : poField(std::move(poFieldShare)), oPoint(poField.get(), args...)
    {
    }
    // Must be declared before oPoint. Members are initialised in order of declaration, and
    // oPoint's constructor takes its pointer from this one; they are destroyed in reverse, so the
    // field outlasts the point that refers to it.
    std::shared_ptr<const CDensityField> poField;
    CSurfacePoint oPoint;
};

// Builds the surface point on the instance's current field; the types of the further arguments
// choose which search the CSurfacePoint constructor runs.
template <class... TArgs>
std::shared_ptr<CSurfacePoint> poSurfacePoint(const CDensityInstance& oInstance, const TArgs&... args)
{
    auto poHeld = std::make_shared<SSurfacePointWithField>(oInstance.poField(), args...);
    // The result points at the inner point but shares ownership of the whole holder. The handle
    // therefore sees a plain CSurfacePoint, while the field stays alive as long as the handle's
    // object does.
    return std::shared_ptr<CSurfacePoint>(poHeld, &poHeld->oPoint);
}

// A change of the field through an engine operation (Kv::CDensityField member) that answers
// false only when memory runs out.
template <class FChange> void ChangeField(const char* szExport, void* hField, const char* szText, FChange fn)
{
    // Common path of the drawing operations: get a writable field, run fn, report a false answer
    // under szText.
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 // When no writable field could be made, the failed copy has
                                 // already been reported, so nothing is added here.
                                 const std::shared_ptr<CDensityField> poField = poWritableField(o);
                                 if (poField && !fn(*poField))
                                     ReportOutOfMemory(szText);
                             });
}

// The voxel writers: afterwards the instance is made writable again and the gradients are
// marked invalid, whether the write succeeded or not.
template <class FWrite> void WriteVoxel(const char* szExport, void* hField, const char* szText, FWrite fn)
{
    CallOn<CDensityInstance>(
        szExport, hField,
        [&](CDensityInstance& o)
        {
            // Declared outside the inner block because the result is needed after the block's
            // share of the field has been released.
            bool bOk;
            {
                // The share must be gone before poWritableField is called again below. If it were
                // still held, the use count would be 2 instead of 1 and each voxel write would
                // copy the whole field.
                const std::shared_ptr<CDensityField> poField = poWritableField(o);
                if (!poField)
                    return;
                bOk = fn(*poField);
            }
            // The write answers with a single bool, so the message has to name both possible
            // causes.
            if (!bOk)
                YSetError(QStringLiteral("%1: Voxel coordinates out of range, or out of memory.")
                              .arg(QLatin1String(szText)));
            // Gradients stored for the old values no longer fit. With the flag false, FixGradients
            // knows that it has work to do; left true, it would return at once.
            if (const std::shared_ptr<CDensityField> poField = poWritableField(o))
                poField->m_bGradientsValid = false;
        });
}

// A read of the instance's field.
template <class TResult, class FRead>
TResult tReadField(const char* szExport, void* hField, TResult tFallback, FRead fn)
{
    // The fallback covers a handle that gives no instance. The local share keeps the field alive
    // for the length of the read, and no copy is made.
    return tCallOn<CDensityInstance>(szExport, hField, tFallback,
                                     [&](CDensityInstance& o) -> TResult
                                     {
                                         const std::shared_ptr<CDensityField> poField = o.poField();
                                         return fn(*poField);
                                     });
}

// An export that makes a new object from the instance's field: a new handle, or none.
template <class FMake> void* pMakeFromField(const char* szExport, void* hField, FMake fn)
{
    // Hands fn both the field and its instance. Most makers need the field alone; the surface
    // searches take the instance, because they must obtain a share of the field and not just a
    // reference.
    return pCallHandleOn<CDensityInstance>(szExport, hField,
                                           [&](CDensityInstance& o)
                                           {
                                               const std::shared_ptr<CDensityField> poField = o.poField();
                                               return fn(*poField, o);
                                           });
}

} // namespace

// ---- Constructors and copies ----

namespace
{

void* New(const char* szExport, TYIntegerBox<int> oDataWindow, void* hVoxelSize)
{
    return pCallHandle(
        szExport,
        [&]() -> std::shared_ptr<IOperand::IItem>
        {
            // The voxel size is copied into the field below, so its handle is needed only during
            // this call.
            const std::shared_ptr<CVoxelSize> poSize = poObjectOf<CVoxelSize>(szExport, hVoxelSize);
            if (!poSize)
                return nullptr;
            // Tested before the general sanity check, so that swapped corners get a message of
            // their own.
            if (bInverted(oDataWindow))
            {
                YSetError(QLatin1String(szExport) + QStringLiteral(": the data window's maximum "
                                                                   "lies below its minimum"));
                return nullptr;
            }
            // Keeps an unreasonable window from reaching the constructor, which allocates
            // according to the window's size.
            if (!CVoxelSize::bIsSaneDataWindow(oDataWindow))
                return nullptr;
            std::shared_ptr<CDensityField> poField;
            try
            {
                // The brick array is allocated here. A failure is caught on the spot and reported
                // under the operation's name, and no handle is made.
                poField = std::make_shared<CDensityField>(oDataWindow, *poSize);
            }
            catch (const std::bad_alloc&)
            {
                ReportOutOfMemory("DensityField");
                return nullptr;
            }
            // Gives the whole field the raw value 0 before an app can read from it.
            poField->Clear(0);
            return poNewInstance(std::move(poField));
        });
}

// The new instance gets a checked deep copy, so later changes to either field don't show in the
// other.
void* New2(const char* szExport, void* hField)
{
    return pMakeFromField(szExport, hField,
                          [](CDensityField& oField, CDensityInstance&)
                          { return poNewInstance(poCopyOf(oField)); });
}

void* oTransformedCopy(const char* szExport, void* hField, TY3Vector<float> vecX, TY3Vector<float> vecY,
                       TY3Vector<float> vecZ, TY3Vector<float> vecOrigin)
{
    return pMakeFromField(szExport, hField,
                          [&](CDensityField& oField, CDensityInstance&)
                          {
                              // Turns the origin into a translation along the new axes, since (p -
                              // origin) . axis = p . axis - origin . axis. With origin (10,5,0), X
                              // = (0,1,0), Y = (-1,0,0) and Z = (0,0,1) the result is (-5,10,0),
                              // which brings the origin itself to zero.
                              const TY3Vector<float> vecT(-vecX.rDot(vecOrigin), -vecY.rDot(vecOrigin),
                                                          -vecZ.rDot(vecOrigin));
                              return poNewInstance(oField.poTransformedCopy(vecX, vecY, vecZ, vecT));
                          });
}

namespace
{
// The slice extruded; fnHeight gives the height in units at the voxel size.
template <class FHeight>
void* pFromSlice(const char* szExport, void* hField, void* hSlice, FHeight fnHeight, void* hVoxelSize,
                 const TY3Vector<float>& vecOrigin, const TY3Vector<float>& vecDirection,
                 const TY3Vector<float>& vecUp)
{
    // The field handle must lead to a density instance, but its contents play no part in the
    // result. Slice and voxel size are looked up before any work starts, and a missing one ends
    // the call.
    return pCallHandleOn<CDensityInstance>(
        szExport, hField,
        [&](CDensityInstance&) -> std::shared_ptr<IOperand::IItem>
        {
            const std::shared_ptr<CSlice> poSlice = poObjectOf<CSlice>(szExport, hSlice);
            if (!poSlice)
                return nullptr;
            const std::shared_ptr<CVoxelSize> poSize = poObjectOf<CVoxelSize>(szExport, hVoxelSize);
            if (!poSize)
                return nullptr;
            // The height is computed only here because a height given in voxels can't be converted
            // until the voxel size is known.
            return poNewInstance(CDensityField::oFromSlice(*poSlice, fnHeight(*poSize), *poSize, vecOrigin,
                                                           vecDirection, vecUp, poYNullProgress()));
        });
}
} // namespace

void* oFromSlice(const char* szExport, void* hField, void* hSlice, uint32_t nVoxels, void* hVoxelSize)
{
    // Layers times voxel size gives the height: 20 voxels of size 0.5 make 10 units. The product
    // is formed in double and rounded once to float. The slice is extruded from the origin along
    // +Z.
    return pFromSlice(
        szExport, hField, hSlice,
        [&](const CVoxelSize& oSize) { return float(double(nVoxels) * double(oSize.m_fVoxelSize)); },
        hVoxelSize, TY3Vector<float>(0, 0, 0), TY3Vector<float>(0, 0, 1), TY3Vector<float>(0, 0, 0));
}

void* oFromSlice2(const char* szExport, void* hField, void* hSlice, float fHeight, void* hVoxelSize,
                  TY3Vector<float> vecOrigin, TY3Vector<float> vecDirection, TY3Vector<float> vecUp)
{
    // The height is already in units, so the function ignores the voxel size it is given; the size
    // still sets the resolution of the new field.
    return pFromSlice(
        szExport, hField, hSlice, [&](const CVoxelSize&) { return fHeight; }, hVoxelSize, vecOrigin,
        vecDirection, vecUp);
}

// ---- Drawing and combining ----

void AxisAlignedBox(const char* szExport, void* hField, TYIntegerBox<int> oBox, int iOp, bool bExpand)
{
    ChangeField(szExport, hField, "AxisAlignedBox",
                [&](CDensityField& o) { return o.AxisAlignedBox(oBox, EBooleanOp(iOp), bExpand); });
}

// Intersecting with the box removes what lies outside it. The answer is true only when a writable
// field was available and the intersection succeeded. Unlike the operations in ChangeField, a
// failed intersection is not reported from here; the return value is what tells the app.
bool TrimToSize(const char* szExport, void* hField, TYIntegerBox<int> oBox)
{
    return tCallOn<CDensityInstance>(szExport, hField, false,
                                     [&](CDensityInstance& o)
                                     {
                                         const std::shared_ptr<CDensityField> poField = poWritableField(o);
                                         return poField &&
                                                poField->AxisAlignedBox(oBox, BOOLEAN_INTERSECTION, true);
                                     });
}

void Sphere(const char* szExport, void* hField, TY3Vector<float> vecCentre, float fRadius, bool bAdd,
            bool bExpand)
{
    ChangeField(szExport, hField, "Sphere",
                [&](CDensityField& o) { return o.Sphere(vecCentre, fRadius, bAdd, bExpand); });
}

void ConeSegment(const char* szExport, void* hField, TY3Vector<float> vecStart, float fStartRadius,
                 bool bStart, TY3Vector<float> vecEnd, float fEndRadius, bool bEnd, int iOp, bool bExpand)
{
    ChangeField(szExport, hField, "ConeSegment",
                [&](CDensityField& o)
                {
                    return o.ConeSegment(vecStart, fStartRadius, bStart, vecEnd, fEndRadius, bEnd,
                                         EBooleanOp(iOp), bExpand);
                });
}

namespace
{
// The operand's field, or none after "<export>: invalid handle".
std::shared_ptr<CDensityField> poOperandField(const char* szExport, void* hOperand)
{
    // Returns a share rather than a reference, so the operand's field stays alive through the
    // operation whatever happens to its handle or instance.
    const std::shared_ptr<CDensityInstance> poOperand = poObjectOf<CDensityInstance>(szExport, hOperand);
    return poOperand ? poOperand->poField() : nullptr;
}
} // namespace

void BooleanOperation(const char* szExport, void* hField, void* hOperand, int iOp)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 // Taken first: when the operand is this very instance, the
                                 // share makes the change go to a copy, and the operand is read
                                 // unchanged.
                                 std::shared_ptr<CDensityField> poOther = poOperandField(szExport, hOperand);
                                 if (!poOther)
                                     return;
                                 // For an operand that is this same instance, the instance and
                                 // poOther together make a use count of 2, so the field returned
                                 // here is a fresh copy and differs from poOther. For an unshared
                                 // field of another instance the count is 1 and no copy is needed.
                                 const std::shared_ptr<CDensityField> poField = poWritableField(o);
                                 if (!poField)
                                     return;
                                 // The share of the operand is moved into the operation, so
                                 // poOther must not be used after this line.
                                 if (!poField->bBooleanOperation(std::move(poOther), EBooleanOp(iOp), true))
                                     ReportOutOfMemory("BooleanOperation");
                             });
}

void BooleanOperation2(const char* szExport, void* hField, void* hOperand, TY3IntVector<int> vecOffset,
                       int nQuarterTurns, int iOp)
{
    CallOn<CDensityInstance>(
        szExport, hField,
        [&](CDensityInstance& o)
        {
            // The operand is fetched before the writable field for the same reason as in
            // BooleanOperation: an instance combined with itself has to be read from the unchanged
            // field.
            std::shared_ptr<CDensityField> poOther = poOperandField(szExport, hOperand);
            if (!poOther)
                return;
            const std::shared_ptr<CDensityField> poField = poWritableField(o);
            if (!poField)
                return;
            // Brings any number of turns into 0 to 3. In C++ the remainder keeps the sign of the
            // dividend, so -1 % 4 is -1; adding 4 gives 3, which is the same rotation. The outer
            // remainder takes the 4 that a multiple of 4 produces back to 0, and 5 becomes 1.
            const int nTurns = ((nQuarterTurns % 4) + 4) % 4;
            if (!poField->bBooleanOperationOffset(std::move(poOther), vecOffset, nTurns, EBooleanOp(iOp)))
                ReportOutOfMemory("BooleanOperation");
        });
}

void Clear(const char* szExport, void* hField)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [](CDensityInstance& o)
                             {
                                 // A shared field is copied first and the copy cleared, so other
                                 // instances keep their contents. If that copy fails, nothing is
                                 // cleared.
                                 if (const std::shared_ptr<CDensityField> poField = poWritableField(o))
                                     poField->Clear(0);
                             });
}

void SetBorderValue(const char* szExport, void* hField, uint16_t ushValue)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 if (const std::shared_ptr<CDensityField> poField = poWritableField(o))
                                     poField->SetBorderValue(ushValue);
                             });
}

void EnsureGutter(const char* szExport, void* hField, TY3IntVector<int> vecMargin)
{
    // Growing the field needs memory, so a false answer is reported as running out of it.
    ChangeField(szExport, hField, "EnsureGutter",
                [&](CDensityField& o) { return o.EnsureGutter(vecMargin); });
}

void ExpandToContain(const char* szExport, void* hField, TYIntegerBox<int> oBox)
{
    ChangeField(szExport, hField, "ExpandToContain",
                [&](CDensityField& o) { return o.ExpandToContain(oBox); });
}

void Mirror(const char* szExport, void* hField, bool bX, bool bY, bool bZ)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 // Mirrors the instance's own field; without a writable one the
                                 // call ends with the contents unchanged.
                                 if (const std::shared_ptr<CDensityField> poField = poWritableField(o))
                                     poField->Mirror(bX, bY, bZ);
                             });
}

void Rotate90Degrees(const char* szExport, void* hField, TY3IntVector<int> vecTurns)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 TY3IntVector<int> vecTurnsMod4;
                                 // Each axis is reduced separately to 0 to 3 quarter turns,
                                 // negative counts included: (-1,4,6) becomes (3,0,2).
                                 for (int i = 0; i < 3; ++i)
                                     vecTurnsMod4[i] = ((vecTurns[i] % 4) + 4) % 4;
                                 if (const std::shared_ptr<CDensityField> poField = poWritableField(o))
                                     poField->Rotate90Degrees(vecTurnsMod4);
                             });
}

void SetVoxelSize(const char* szExport, void* hField, void* hVoxelSize)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 // Looked up before the field is made writable, so a wrong handle
                                 // never costs a copy of a shared field.
                                 const std::shared_ptr<CVoxelSize> poSize =
                                     poObjectOf<CVoxelSize>(szExport, hVoxelSize);
                                 if (!poSize)
                                     return;
                                 if (const std::shared_ptr<CDensityField> poField = poWritableField(o))
                                     poField->SetVoxelSize(*poSize);
                             });
}

// Repairs the gradients on a copy and then swaps the repaired contents in, so that running out of
// memory part of the way leaves the instance's field as it was.
void FixGradients(const char* szExport, void* hField)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 // With valid gradients there is nothing to do, and returning here
                                 // avoids both the repaired copy and the separation from a shared
                                 // field.
                                 if (o.poField()->bGradientsValid())
                                     return;
                                 std::shared_ptr<CDensityField> poRepaired =
                                     o.poField()->poFixedGradientsCopy();
                                 if (!poRepaired)
                                 {
                                     ReportOutOfMemory("FixGradients");
                                     return;
                                 }
                                 // The swap leaves each field its own flag; the repaired
                                 // contents bring the copy's.
                                 const std::shared_ptr<CDensityField> poField = poWritableField(o);
                                 // The copy made for a shared field can fail as well. The repaired
                                 // contents are then discarded and the instance keeps its old
                                 // field.
                                 if (!poField)
                                     return;
                                 // Must be read before the swap, which takes poRepaired over and
                                 // leaves it empty.
                                 const bool bRepairedValid = poRepaired->bGradientsValid();
                                 poField->SwapContents(std::move(poRepaired));
                                 // Without this line the field would keep the invalid flag it had
                                 // before the repair, and the next call would repeat the work.
                                 poField->m_bGradientsValid = bRepairedValid;
                             });
}

void SetSlice(const char* szExport, void* hField, uint32_t z, void* hSlice)
{
    CallOn<CDensityInstance>(szExport, hField,
                             [&](CDensityInstance& o)
                             {
                                 // Checked before the field is made writable, so a handle that
                                 // gives no slice leaves a shared field shared.
                                 const std::shared_ptr<CSlice> poSlice = poObjectOf<CSlice>(szExport, hSlice);
                                 if (!poSlice)
                                     return;
                                 const std::shared_ptr<CDensityField> poField = poWritableField(o);
                                 if (!poField)
                                     return;
                                 if (!poField->bSetSlice(int(z), *poSlice))
                                     ReportOutOfMemory("SetZSlice");
                                 // Runs after a failed write as well as after a good one, so the
                                 // old gradients are not trusted in either case.
                                 poField->m_bGradientsValid = false;
                             });
}

// ---- Single voxels ----

void SetRawValue(const char* szExport, void* hField, TY3IntVector<int> vecVoxel, uint16_t ushValue)
{
    // Stores the 16-bit number as given; SetValue takes a value in the field's own terms and
    // converts it first.
    WriteVoxel(szExport, hField, "SetRawValue",
               [&](CDensityField& o) { return o.bSetValue(vecVoxel, ushValue); });
}

void SetValue(const char* szExport, void* hField, TY3IntVector<int> vecVoxel, float fValue)
{
    // The conversion depends on the voxel size, so it is done inside the function, with the size
    // of the very field that is written.
    WriteVoxel(szExport, hField, "SetValue",
               [&](CDensityField& o)
               { return o.bSetValue(vecVoxel, ushRawFromValue(fValue, o.oVoxelSize())); });
}

void BooleanRawValue(const char* szExport, void* hField, TY3IntVector<int> vecVoxel, uint16_t ushValue,
                     int iOp)
{
    // Combines the given raw value with the voxel's present one by the chosen operation, where
    // SetRawValue overwrites it.
    WriteVoxel(szExport, hField, "BooleanRawValue",
               [&](CDensityField& o) { return o.bBooleanValue(vecVoxel, ushValue, EBooleanOp(iOp)); });
}

void BooleanValue(const char* szExport, void* hField, TY3IntVector<int> vecVoxel, float fValue, int iOp)
{
    WriteVoxel(szExport, hField, "BooleanValue",
               [&](CDensityField& o) {
                   // The value is converted to raw form before it is combined, because the
                   // operation works on raw numbers.
                   return o.bBooleanValue(vecVoxel, ushRawFromValue(fValue, o.oVoxelSize()), EBooleanOp(iOp));
               });
}

uint16_t ushGetRawValue(const char* szExport, void* hField, TY3IntVector<int> vecVoxel)
{
    // On a handle without an instance the answer is 0, which is also what a field reads after
    // Clear.
    return tReadField(szExport, hField, uint16_t(0),
                      [&](CDensityField& o) { return uint16_t(o.tGetValue(vecVoxel)); });
}

float fGetValue(const char* szExport, void* hField, TY3IntVector<int> vecVoxel)
{
    // The reverse of SetValue: the raw number is converted back with the field's voxel size.
    // Values are held in 16 bits, so what is read may differ slightly from what was written.
    return tReadField(szExport, hField, 0.0f,
                      [&](CDensityField& o) { return fValueFromRaw(o.tGetValue(vecVoxel), o.oVoxelSize()); });
}

float fGetValue2(const char* szExport, void* hField, TY3Vector<float> vecPosition)
{
    return tReadField(szExport, hField, 0.0f,
                      [&](CDensityField& o)
                      {
                          // Converts a position in units to voxel coordinates. A voxel's sample
                          // lies at its centre, half a voxel from its lower edge, hence the 0.5.
                          // At 2 voxels per unit, x = 1.25 gives 1.25 * 2 - 0.5 = 2.0, exactly
                          // voxel 2; x = 1.5 gives 2.5, midway between voxels 2 and 3.
                          const float vpu = o.oVoxelSize().m_fVoxelsPerUnit;
                          const TY3Vector<float> vecVoxel(vecPosition.x * vpu - 0.5f,
                                                          vecPosition.y * vpu - 0.5f,
                                                          vecPosition.z * vpu - 0.5f);
                          return fValueFromRaw(o.fGetValue(vecVoxel, false, false, false), o.oVoxelSize());
                      });
}

// ---- Queries ----

bool bIsEmpty(const char* szExport, void* hField)
{
    // False is also the fallback for a handle without an instance, so it does not by itself prove
    // that the field holds something.
    return tReadField(szExport, hField, false, [](CDensityField& o) { return o.bIsEmpty(); });
}

bool bGradientsValid(const char* szExport, void* hField)
{
    return tReadField(szExport, hField, false, [](CDensityField& o) { return o.bGradientsValid(); });
}

int64_t lnAboveHalfDensityVoxels(const char* szExport, void* hField)
{
    return tReadField(szExport, hField, int64_t(0),
                      [](CDensityField& o) { return int64_t(o.lnAboveHalfDensityVoxels()); });
}

int64_t lnNumberOfSolids(const char* szExport, void* hField, float fThreshold)
{
    return tReadField(szExport, hField, int64_t(0),
                      [&](CDensityField& o) { return int64_t(o.lnNumberOfSolids(fThreshold)); });
}

TYIntegerBox<int> oDataWindow(const char* szExport, void* hField)
{
    // A handle without an instance answers a default-constructed box; the other box queries do the
    // same.
    return tReadField(szExport, hField, TYIntegerBox<int>(),
                      [](CDensityField& o) { return o.oDataWindow(); });
}

TYIntegerBox<int> oBoundingBox(const char* szExport, void* hField)
{
    return tReadField(szExport, hField, TYIntegerBox<int>(),
                      [](CDensityField& o) { return o.oBoundingBox(); });
}

TYIntegerBox<int> oIsoBoundingBox(const char* szExport, void* hField)
{
    return tReadField(szExport, hField, TYIntegerBox<int>(),
                      [](CDensityField& o) { return o.oIsoBoundingBox(); });
}

TYAxisAlignedBox<float> oUnitBoundingBox(const char* szExport, void* hField)
{
    return tReadField(szExport, hField, TYAxisAlignedBox<float>(),
                      [](CDensityField& o) { return o.oUnitBoundingBox(); });
}

void* oVoxelSize(const char* szExport, void* hField)
{
    // The handle gets a copy of the voxel size. Changing the field's size later does not alter it,
    // and it can outlive the field.
    return pMakeFromField(szExport, hField,
                          [](CDensityField& o, CDensityInstance&)
                          { return std::make_shared<CVoxelSize>(o.oVoxelSize()); });
}

void* oCalculateProperties(const char* szExport, void* hField)
{
    return pMakeFromField(szExport, hField,
                          [](CDensityField& o, CDensityInstance&)
                          { return o.oCalculateProperties(poYNullProgress()); });
}

void* oGetSlice(const char* szExport, void* hField, uint32_t z)
{
    return pMakeFromField(szExport, hField,
                          [&](CDensityField& o, CDensityInstance&)
                          { return o.oGetSlice(int(z), nullptr, false); });
}

// The range test is written as a negation so that NaN is refused too: a comparison with NaN is
// false, and "not less than" then holds. Taking the absolute value bounds negative heights as
// well, so -5 passes and -2e9 is reported.
void* oGetSlice2(const char* szExport, void* hField, float fHeight)
{
    return pMakeFromField(szExport, hField,
                          [&](CDensityField& o, CDensityInstance&) -> std::shared_ptr<CSlice>
                          {
                              // The layer number must be an int.
                              if (!(std::fabs(fHeight) < 1e9f))
                              {
                                  YSetError(QLatin1String(szExport) +
                                            QStringLiteral(": height %1 out of range").arg(double(fHeight)));
                                  return nullptr;
                              }
                              return o.poGetSliceAtHeight(fHeight, nullptr, false);
                          });
}

void* oCreateSilhouette(const char* szExport, void* hField, int iAxis)
{
    return pMakeFromField(szExport, hField,
                          [&](CDensityField& o, CDensityInstance&) -> std::shared_ptr<CSlice>
                          {
                              // The three axes are numbered 0 to 2. The check must come before the
                              // cast, which would accept any integer.
                              if (iAxis < 0 || iAxis > 2)
                              {
                                  YSetError(QStringLiteral("CreateSilhouette: Unknown axis"));
                                  return nullptr;
                              }
                              return o.oCreateSilhouette(EYAxis(iAxis));
                          });
}

void* oCreateSilhouette2(const char* szExport, void* hField, TY3Vector<float> vecOrigin,
                         TY3Vector<float> vecDirection, TY3Vector<float> vecUp, TYIntegerRect<int> rcPixels)
{
    return pMakeFromField(szExport, hField,
                          [&](CDensityField& o, CDensityInstance&)
                          { return o.oCreateSilhouetteInBox(vecOrigin, vecDirection, vecUp, rcPixels); });
}

// ---- Surface searches ----

void* oNearestPointOnSurface(const char* szExport, void* hField, TY3Vector<float> vecPosition)
{
    // Passes the instance on instead of the field, so that poSurfacePoint can take a share which
    // stays with the result.
    return pMakeFromField(szExport, hField,
                          [&](CDensityField&, CDensityInstance& o)
                          { return poSurfacePoint(o, vecPosition); });
}

void* oNearestPointOnSurface2(const char* szExport, void* hField, TY3IntVector<int> vecVoxel)
{
    // The integer vector selects a different CSurfacePoint constructor from the float position
    // above. The argument's type makes that choice, so it must not be converted on the way.
    return pMakeFromField(szExport, hField,
                          [&](CDensityField&, CDensityInstance& o) { return poSurfacePoint(o, vecVoxel); });
}

void* oLineSegmentSurfaceIntersection(const char* szExport, void* hField, TY3Vector<float> vecStart,
                                      TY3Vector<float> vecEnd)
{
    // Two float vectors select the segment search; both have the same type, so swapping start and
    // end would still compile.
    return pMakeFromField(szExport, hField,
                          [&](CDensityField&, CDensityInstance& o)
                          { return poSurfacePoint(o, vecStart, vecEnd); });
}

void* oRaySurfaceIntersection(const char* szExport, void* hField, TY3Vector<float> vecOrigin,
                              TY3Vector<float> vecDirection)
{
    return pMakeFromField(szExport, hField,
                          [&](CDensityField&, CDensityInstance& o)
                          {
                              // Wrapping origin and direction in a ray keeps this call apart from
                              // the segment search, which also takes two float vectors.
                              const TYRay<float> oRay(vecOrigin, vecDirection);
                              // The cast matters because the template passes on the exact type it
                              // is given: the bare literal is an int and would reach the
                              // constructor as one.
                              return poSurfacePoint(o, oRay, static_cast<unsigned short>(0x7FFF));
                          });
}

void Simplify(const char* szExport, void* hField)
{
    // Works on the field in place, without poWritableField. Instances that share the field go on
    // sharing it, and all of them hold the simplified one afterwards.
    CallOn<CDensityInstance>(szExport, hField,
                             [](CDensityInstance& o) { o.poField()->Simplify(nullptr, true); });
}

} // namespace
} // namespace DensityFieldBodies

// As with the other families, both macros must be defined before the include that uses them, and
// the bodies above must match the entries of the list in name and parameters.
#define KV_FLAT_LIST "Utilities/DensityFieldExports.inc"
#define KV_FLAT_BODIES DensityFieldBodies
#include "Utilities/FlatDefine.inc"
