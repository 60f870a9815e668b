/*
 * Holds the parts of the handle mechanism that need no template: the refusal message that
 * poObjectOf sends, and the two bodies behind the families' dispose and is-object exports. Both
 * bodies see a handle only as a CHandleBox, whose virtual functions reach the right box type, so
 * the kind of the object does not matter to them. Disposing deletes the box and drops its one
 * share; the object itself dies with its last share. A handle may be disposed once and not used
 * afterwards, while a null one is accepted and does nothing.
 */
#include "Utilities/Handle.h"

#include "Runtime/Error.h"

namespace Kv::FlatInterface
{

// poObjectOf calls this for a null handle, an empty one and one of another kind or class alike, so
// the message does not tell these apart. It only records the error: the caller goes on with an
// empty pointer and answers its fallback. Building the text can throw, which is why it belongs
// inside the border guard.
void ReportInvalidHandle(const char* szExport)
{
    // A null export name is read as an empty one, which leaves the text ": invalid handle".
    YSetError(QStringLiteral("%1: invalid handle").arg(QString::fromUtf8(szExport ? szExport : "")));
}

} // namespace Kv::FlatInterface

using namespace Kv::FlatInterface;

// The one body of every "__Dispose" and "__bIsObject" export; each family's name is an alias
// of it, so a handle of any family may be given to any of them. Hidden themselves: apps see
// only the family names.
extern "C" __attribute__((visibility("hidden"))) void kvFlatHandleDispose(void* pHandle) noexcept
{
    // Releasing the share may destroy the object; its destructor runs inside the guard.
    Call("__Dispose", [&] { delete static_cast<CHandleBox*>(pHandle); });
}

// Answers false for a null handle and for a box with an empty share, and reports no error in
// either case, since asking is legitimate. It needs no border guard, unlike the dispose body,
// because it just compares pointers and nothing in it can throw.
extern "C" __attribute__((visibility("hidden"))) bool kvFlatHandleIsObject(void* pHandle) noexcept
{
    // The null test must come first, as the virtual call reads the box. The cast from void* is
    // valid because pNewHandle converts the box to CHandleBox* before it becomes a void*; a handle
    // made from another pointer type would break this.
    return pHandle && static_cast<const CHandleBox*>(pHandle)->bHasObject();
}

// For the family Image this declares Image__Dispose as a second symbol for the same code, visible
// to apps although its target is hidden. An alias must have its target defined in the same
// translation unit, so these lists have to stay beside the bodies. The target is named by a
// string, which holds the plain function name thanks to extern "C"; renaming the body means
// changing the string too.
#define KV_HANDLE_DISPOSE(Family)                                                                            \
    KV_API void Family##__Dispose(void* pHandle) noexcept __attribute__((alias("kvFlatHandleDispose")));
// Works like the macro above, with a bool result. The list that uses it is shorter than the
// dispose list: Geometry and Lattice, for example, have no name of their own here, but their
// handles can be asked through another family's, such as Operand__bIsObject.
#define KV_HANDLE_IS_OBJECT(Family)                                                                          \
    KV_API bool Family##__bIsObject(void* pHandle) noexcept __attribute__((alias("kvFlatHandleIsObject")));

// Every family with handles, those whose engine classes come later included: an app built
// against the whole interface binds all of its names.
KV_HANDLE_DISPOSE(ActionProgress)
KV_HANDLE_DISPOSE(Assembly)
KV_HANDLE_DISPOSE(AssemblyParameter)
KV_HANDLE_DISPOSE(AxisParameter)
KV_HANDLE_DISPOSE(BooleanToggleParameter)
KV_HANDLE_DISPOSE(Button)
KV_HANDLE_DISPOSE(ByteArray)
KV_HANDLE_DISPOSE(ComboBox)
KV_HANDLE_DISPOSE(DensityField)
KV_HANDLE_DISPOSE(DensityParameter)
KV_HANDLE_DISPOSE(DensityProperties)
KV_HANDLE_DISPOSE(DensitySlice)
KV_HANDLE_DISPOSE(DensitySurface)
KV_HANDLE_DISPOSE(EditBox)
KV_HANDLE_DISPOSE(ElasticSupport)
KV_HANDLE_DISPOSE(FileParameter)
KV_HANDLE_DISPOSE(FloatEditBoxParameter)
KV_HANDLE_DISPOSE(FloatReturnParameter)
KV_HANDLE_DISPOSE(FloatSliderParameter)
KV_HANDLE_DISPOSE(FloatVector3Parameter)
KV_HANDLE_DISPOSE(Font)
KV_HANDLE_DISPOSE(Geometry)
KV_HANDLE_DISPOSE(GeometryParameter)
KV_HANDLE_DISPOSE(Image)
KV_HANDLE_DISPOSE(ImageSet)
KV_HANDLE_DISPOSE(ImageWidget)
KV_HANDLE_DISPOSE(ImplicitPattern)
KV_HANDLE_DISPOSE(ImplicitPatternAccurate)
KV_HANDLE_DISPOSE(InfoTooltip)
KV_HANDLE_DISPOSE(IntEditBoxParameter)
KV_HANDLE_DISPOSE(IntReturnParameter)
KV_HANDLE_DISPOSE(IntSliderParameter)
KV_HANDLE_DISPOSE(IntVector3Parameter)
KV_HANDLE_DISPOSE(KinematicPoint)
KV_HANDLE_DISPOSE(KinematicPointSolution)
KV_HANDLE_DISPOSE(Label)
KV_HANDLE_DISPOSE(Lattice)
KV_HANDLE_DISPOSE(LatticeParameter)
KV_HANDLE_DISPOSE(MapParameter)
KV_HANDLE_DISPOSE(Material)
KV_HANDLE_DISPOSE(MeshData)
KV_HANDLE_DISPOSE(NiftiFile)
KV_HANDLE_DISPOSE(NitscheMethod)
KV_HANDLE_DISPOSE(NodeSystem)
KV_HANDLE_DISPOSE(Operand)
KV_HANDLE_DISPOSE(OperandParameter)
KV_HANDLE_DISPOSE(OrientedPointCloud)
KV_HANDLE_DISPOSE(OrientedPointCloudParameter)
KV_HANDLE_DISPOSE(Panel)
KV_HANDLE_DISPOSE(ParametricSampler)
KV_HANDLE_DISPOSE(PenaltyMethod)
KV_HANDLE_DISPOSE(Polygon)
KV_HANDLE_DISPOSE(Printer)
KV_HANDLE_DISPOSE(ProgressBar)
KV_HANDLE_DISPOSE(ProjectDisplay)
KV_HANDLE_DISPOSE(ShaperInstance)
KV_HANDLE_DISPOSE(ShaperParameter)
KV_HANDLE_DISPOSE(SignedAxisParameter)
KV_HANDLE_DISPOSE(SimulationBoundaryCondition)
KV_HANDLE_DISPOSE(SimulationCoordinateSystem)
KV_HANDLE_DISPOSE(SimulationCoupling)
KV_HANDLE_DISPOSE(SimulationDiscretization)
KV_HANDLE_DISPOSE(SimulationDomain)
KV_HANDLE_DISPOSE(SimulationMaterial)
KV_HANDLE_DISPOSE(SimulationModel)
KV_HANDLE_DISPOSE(SimulationMultiphysicsModel)
KV_HANDLE_DISPOSE(SimulationSolution)
KV_HANDLE_DISPOSE(SimulationSolver)
KV_HANDLE_DISPOSE(SimulationSourceTerm)
KV_HANDLE_DISPOSE(Slider)
KV_HANDLE_DISPOSE(Solid)
KV_HANDLE_DISPOSE(StringEditBoxParameter)
KV_HANDLE_DISPOSE(StringReturnParameter)
KV_HANDLE_DISPOSE(SurfacePoint)
KV_HANDLE_DISPOSE(TextBox)
KV_HANDLE_DISPOSE(Toggle)
KV_HANDLE_DISPOSE(TriangleInfo)
KV_HANDLE_DISPOSE(UIElement)
KV_HANDLE_DISPOSE(UVMap)
KV_HANDLE_DISPOSE(VectorReturnParameter)
KV_HANDLE_DISPOSE(VoxelSize)
KV_HANDLE_DISPOSE(ZippedFormat)

KV_HANDLE_IS_OBJECT(ActionProgress)
KV_HANDLE_IS_OBJECT(ByteArray)
KV_HANDLE_IS_OBJECT(DensityProperties)
KV_HANDLE_IS_OBJECT(DensitySlice)
KV_HANDLE_IS_OBJECT(DensitySurface)
KV_HANDLE_IS_OBJECT(ElasticSupport)
KV_HANDLE_IS_OBJECT(Font)
KV_HANDLE_IS_OBJECT(Image)
KV_HANDLE_IS_OBJECT(ImageSet)
KV_HANDLE_IS_OBJECT(ImageWidget)
KV_HANDLE_IS_OBJECT(ImplicitPattern)
KV_HANDLE_IS_OBJECT(ImplicitPatternAccurate)
KV_HANDLE_IS_OBJECT(KinematicPoint)
KV_HANDLE_IS_OBJECT(KinematicPointSolution)
KV_HANDLE_IS_OBJECT(Material)
KV_HANDLE_IS_OBJECT(MeshData)
KV_HANDLE_IS_OBJECT(NiftiFile)
KV_HANDLE_IS_OBJECT(NitscheMethod)
KV_HANDLE_IS_OBJECT(NodeSystem)
KV_HANDLE_IS_OBJECT(Operand)
KV_HANDLE_IS_OBJECT(ParametricSampler)
KV_HANDLE_IS_OBJECT(PenaltyMethod)
KV_HANDLE_IS_OBJECT(Polygon)
KV_HANDLE_IS_OBJECT(Printer)
KV_HANDLE_IS_OBJECT(ProjectDisplay)
KV_HANDLE_IS_OBJECT(ShaperInstance)
KV_HANDLE_IS_OBJECT(ShaperParameter)
KV_HANDLE_IS_OBJECT(SimulationBoundaryCondition)
KV_HANDLE_IS_OBJECT(SimulationCoordinateSystem)
KV_HANDLE_IS_OBJECT(SimulationCoupling)
KV_HANDLE_IS_OBJECT(SimulationDiscretization)
KV_HANDLE_IS_OBJECT(SimulationDomain)
KV_HANDLE_IS_OBJECT(SimulationMaterial)
KV_HANDLE_IS_OBJECT(SimulationModel)
KV_HANDLE_IS_OBJECT(SimulationMultiphysicsModel)
KV_HANDLE_IS_OBJECT(SimulationSolution)
KV_HANDLE_IS_OBJECT(SimulationSolver)
KV_HANDLE_IS_OBJECT(SimulationSourceTerm)
KV_HANDLE_IS_OBJECT(Solid)
KV_HANDLE_IS_OBJECT(SurfacePoint)
KV_HANDLE_IS_OBJECT(TriangleInfo)
KV_HANDLE_IS_OBJECT(UIElement)
KV_HANDLE_IS_OBJECT(VoxelSize)
KV_HANDLE_IS_OBJECT(ZippedFormat)
