#pragma once

// The flat interface declared once. Each family lists its exports in one file beside its
// sources, "<Family>Exports.inc", a line per export:
//
//   KV_FLAT_FAMILY(Polygon, Instance)
//   // Never shrinks.
//   KV_FLAT_EXPORT(Polygon_Reserve, Void, Reserve, Reserve, (Self, hPolygon), (U32, nCount))
//
// that is: the export's name, its result kind, the body's function, the member of the C#
// wrapper class ("_": none, the wrapper is written by hand; the class's own name: a
// constructor) and the arguments as (kind, name) or (kind, name, ...). Everything else comes
// from the list:
//   - the C declarations: the family's header includes the list under KV_FLAT_DECLARE;
//   - the exports themselves: the family's source defines the bodies, then includes the list
//     under KV_FLAT_DEFINE. A body takes the export's name first (for its messages), then the
//     export's arguments: void Reserve(const char* szExport, void* hPolygon, uint32_t nCount);
//   - the C# binding (bindings/generator): the DllImports and the wrapper's plain members;
//   - the exports test's table and its check that library, list and binding agree.
//
// KV_FLAT_FAMILY(Family, Style) names the family (its C# class) and how its members call:
//   Instance  members of a handle class: the Self argument is the wrapper's own handle, the
//             call goes through API.Call (exports without a Self argument become static)
//   Static    static members through API.Call
//   Direct    static members calling the export directly (the error functions themselves)
//   Derived   as Instance, for a class whose base class has exports of its own (the
//             declarations of the derived class hide the base's)
//
// A kind is (C type, C# type, marshalling, C# passing, wrapper type): the marshalling is the
// UnmanagedType of MarshalAs ("" none); the passing "ref" or "out" for arguments by address;
// the wrapper type is what the wrapper member takes or gives when it differs from the C#
// type: a handle class (passed as its handle, given back as a new wrapper), "@self" for the
// wrapper's own handle, "-" where no plain member can be made.

#include <cstdint>

// A callback without arguments (the UI's events).
using FFlatCallback = void (*)();

// clang-format off
#define KV_FLAT_KIND_Void      (void, "void", "", "", "")
#define KV_FLAT_KIND_Self      (void*, "IntPtr", "", "", "@self")
#define KV_FLAT_KIND_Handle    (void*, "IntPtr", "", "", "")
#define KV_FLAT_KIND_Pointer   (void*, "IntPtr", "", "", "")
#define KV_FLAT_KIND_Bool      (bool, "bool", "U1", "", "")
#define KV_FLAT_KIND_BoolOut   (bool*, "bool", "U1", "out", "-")
#define KV_FLAT_KIND_Text      (const char*, "string", "LPUTF8Str", "", "")
#define KV_FLAT_KIND_NewText   (char*, "string", "LPUTF8Str", "", "")
#define KV_FLAT_KIND_Int       (int, "int", "", "", "")
#define KV_FLAT_KIND_I32       (std::int32_t, "int", "", "", "")
#define KV_FLAT_KIND_U8        (std::uint8_t, "byte", "", "", "")
#define KV_FLAT_KIND_U16       (std::uint16_t, "ushort", "", "", "")
#define KV_FLAT_KIND_U32       (std::uint32_t, "uint", "", "", "")
#define KV_FLAT_KIND_Unsigned  (unsigned int, "uint", "", "", "")
#define KV_FLAT_KIND_I64       (std::int64_t, "long", "", "", "")
#define KV_FLAT_KIND_Float     (float, "float", "", "", "")
#define KV_FLAT_KIND_Double    (double, "double", "", "", "")
#define KV_FLAT_KIND_Vec2f     (TY2Vector<float>, "Vector2", "", "", "")
#define KV_FLAT_KIND_Vec2fRef  (const TY2Vector<float>*, "Vector2", "", "ref", "")
#define KV_FLAT_KIND_Vec2i     (TY2IntVector<int>, "IntVector2", "", "", "")
#define KV_FLAT_KIND_Vec2iRef  (const TY2IntVector<int>*, "IntVector2", "", "ref", "")
#define KV_FLAT_KIND_Vec3f     (TY3Vector<float>, "Vector3", "", "", "")
#define KV_FLAT_KIND_Vec3d     (TY3Vector<double>, "Vector3d", "", "", "")
#define KV_FLAT_KIND_Vec3i     (TY3IntVector<int>, "IntVector3", "", "", "")
#define KV_FLAT_KIND_Box3i     (TYIntegerBox<int>, "IntegerBox", "", "", "")
#define KV_FLAT_KIND_Box3f     (TYAxisAlignedBox<float>, "BoundingBox", "", "", "")
#define KV_FLAT_KIND_Rect2i    (TYIntegerRect<int>, "IntegerRect", "", "", "")
#define KV_FLAT_KIND_Rect2f    (TYAxisAlignedRect<float>, "BoundingRect", "", "", "")
#define KV_FLAT_KIND_Mat44f    (TY44Matrix<float>, "Matrix44", "", "", "")
#define KV_FLAT_KIND_Bytes     (char*, "IntPtr", "", "", "")
// Structures by an address that may be null (IntPtr.Zero: none).
#define KV_FLAT_KIND_Vec2fAt   (const TY2Vector<float>*, "IntPtr", "", "", "")
#define KV_FLAT_KIND_Vec2iAt   (const TY2IntVector<int>*, "IntPtr", "", "", "")
#define KV_FLAT_KIND_Rect2iAt  (const TYIntegerRect<int>*, "IntPtr", "", "", "")
// Arrays: the elements' address, their count in an argument of its own.
#define KV_FLAT_KIND_IntArray  (const int*, "int[]", "", "", "")
#define KV_FLAT_KIND_Vec3fArray (const TY3Vector<float>*, "Vector3[]", "", "", "")
#define KV_FLAT_KIND_Vec3fBufferAt (TY3Vector<float>*, "IntPtr", "", "", "")
#define KV_FLAT_KIND_FloatArrayAt (const float*, "IntPtr", "", "", "")
#define KV_FLAT_KIND_FloatArray (const float*, "float[]", "", "", "")
#define KV_FLAT_KIND_FloatBuffer (float*, "[Out] float[]", "", "", "")
#define KV_FLAT_KIND_FloatInOut (float*, "[In, Out] float[]", "", "", "")
#define KV_FLAT_KIND_I32Array  (const std::int32_t*, "int[]", "", "", "")
#define KV_FLAT_KIND_I32Buffer (std::int32_t*, "[Out] int[]", "", "", "")
#define KV_FLAT_KIND_HandleBuffer (void**, "[Out] IntPtr[]", "", "", "")
#define KV_FLAT_KIND_ConstPointer (const void*, "IntPtr", "", "", "")
// The optimizer's algorithm and bounds.
#define KV_FLAT_KIND_Algorithm (KV_OPTIMIZATION_ALGORITHM, "int", "", "", "")
#define KV_FLAT_KIND_Bounds    (const KvOptimizerBound*, "Bound[]", "", "", "")
// Two or three ints by address (a pixel position, a colour).
#define KV_FLAT_KIND_Int2Ref   (const int*, "IntVector2", "", "ref", "")
#define KV_FLAT_KIND_Int3Ref   (const int*, "IntVector3", "", "ref", "")

// Handles of the wrapper classes: taken as the wrapper's handle, given back as a new wrapper.
#define KV_FLAT_OBJECT(Class)  (void*, "IntPtr", "", "", #Class)
#define KV_FLAT_KIND_ActionProgress               KV_FLAT_OBJECT(ActionProgress)
#define KV_FLAT_KIND_Assembly                     KV_FLAT_OBJECT(Assembly)
#define KV_FLAT_KIND_Button                       KV_FLAT_OBJECT(Button)
#define KV_FLAT_KIND_ByteArray                    KV_FLAT_OBJECT(ByteArray)
#define KV_FLAT_KIND_ComboBox                     KV_FLAT_OBJECT(ComboBox)
#define KV_FLAT_KIND_DensityField                 KV_FLAT_OBJECT(DensityField)
#define KV_FLAT_KIND_DensityProperties            KV_FLAT_OBJECT(DensityProperties)
#define KV_FLAT_KIND_DensitySlice                 KV_FLAT_OBJECT(DensitySlice)
#define KV_FLAT_KIND_DensitySurface               KV_FLAT_OBJECT(DensitySurface)
#define KV_FLAT_KIND_EditBox                      KV_FLAT_OBJECT(EditBox)
#define KV_FLAT_KIND_ElasticSupport               KV_FLAT_OBJECT(ElasticSupport)
#define KV_FLAT_KIND_Font                         KV_FLAT_OBJECT(Font)
#define KV_FLAT_KIND_Geometry                     KV_FLAT_OBJECT(Geometry)
#define KV_FLAT_KIND_Image                        KV_FLAT_OBJECT(Image)
#define KV_FLAT_KIND_ImageSet                     KV_FLAT_OBJECT(ImageSet)
#define KV_FLAT_KIND_ImageWidget                  KV_FLAT_OBJECT(ImageWidget)
#define KV_FLAT_KIND_ImplicitPattern              KV_FLAT_OBJECT(ImplicitPattern)
#define KV_FLAT_KIND_ImplicitPatternAccurate      KV_FLAT_OBJECT(ImplicitPatternAccurate)
#define KV_FLAT_KIND_InfoTooltip                  KV_FLAT_OBJECT(InfoTooltip)
#define KV_FLAT_KIND_KinematicPoint               KV_FLAT_OBJECT(KinematicPoint)
#define KV_FLAT_KIND_KinematicPointSolution       KV_FLAT_OBJECT(KinematicPointSolution)
#define KV_FLAT_KIND_Label                        KV_FLAT_OBJECT(Label)
#define KV_FLAT_KIND_Lattice                      KV_FLAT_OBJECT(Lattice)
#define KV_FLAT_KIND_Material                     KV_FLAT_OBJECT(Material)
#define KV_FLAT_KIND_MeshData                     KV_FLAT_OBJECT(MeshData)
#define KV_FLAT_KIND_NiftiFile                    KV_FLAT_OBJECT(NiftiFile)
#define KV_FLAT_KIND_NitscheMethod                KV_FLAT_OBJECT(NitscheMethod)
#define KV_FLAT_KIND_NodeSystem                   KV_FLAT_OBJECT(NodeSystem)
#define KV_FLAT_KIND_Operand                      KV_FLAT_OBJECT(Operand)
#define KV_FLAT_KIND_OrientedPointCloud           KV_FLAT_OBJECT(OrientedPointCloud)
#define KV_FLAT_KIND_Panel                        KV_FLAT_OBJECT(Panel)
#define KV_FLAT_KIND_ParametricSampler            KV_FLAT_OBJECT(ParametricSampler)
#define KV_FLAT_KIND_PenaltyMethod                KV_FLAT_OBJECT(PenaltyMethod)
#define KV_FLAT_KIND_Polygon                      KV_FLAT_OBJECT(Polygon)
#define KV_FLAT_KIND_Printer                      KV_FLAT_OBJECT(Printer)
#define KV_FLAT_KIND_ProgressBar                  KV_FLAT_OBJECT(ProgressBar)
#define KV_FLAT_KIND_ProjectDisplay               KV_FLAT_OBJECT(ProjectDisplay)
#define KV_FLAT_KIND_ShaperInstance               KV_FLAT_OBJECT(ShaperInstance)
#define KV_FLAT_KIND_ShaperParameter              KV_FLAT_OBJECT(ShaperParameter)
#define KV_FLAT_KIND_SimulationBoundaryCondition  KV_FLAT_OBJECT(SimulationBoundaryCondition)
#define KV_FLAT_KIND_SimulationCoordinateSystem   KV_FLAT_OBJECT(SimulationCoordinateSystem)
#define KV_FLAT_KIND_SimulationCoupling           KV_FLAT_OBJECT(SimulationCoupling)
#define KV_FLAT_KIND_SimulationDiscretization     KV_FLAT_OBJECT(SimulationDiscretization)
#define KV_FLAT_KIND_SimulationDomain             KV_FLAT_OBJECT(SimulationDomain)
#define KV_FLAT_KIND_SimulationMaterial           KV_FLAT_OBJECT(SimulationMaterial)
#define KV_FLAT_KIND_SimulationModel              KV_FLAT_OBJECT(SimulationModel)
#define KV_FLAT_KIND_SimulationMultiphysicsModel  KV_FLAT_OBJECT(SimulationMultiphysicsModel)
#define KV_FLAT_KIND_SimulationSolution           KV_FLAT_OBJECT(SimulationSolution)
#define KV_FLAT_KIND_SimulationSolver             KV_FLAT_OBJECT(SimulationSolver)
#define KV_FLAT_KIND_SimulationSourceTerm         KV_FLAT_OBJECT(SimulationSourceTerm)
#define KV_FLAT_KIND_Slider                       KV_FLAT_OBJECT(Slider)
#define KV_FLAT_KIND_Solid                        KV_FLAT_OBJECT(Solid)
#define KV_FLAT_KIND_SurfacePoint                 KV_FLAT_OBJECT(SurfacePoint)
#define KV_FLAT_KIND_TextBox                      KV_FLAT_OBJECT(TextBox)
#define KV_FLAT_KIND_Toggle                       KV_FLAT_OBJECT(Toggle)
#define KV_FLAT_KIND_TriangleInfo                 KV_FLAT_OBJECT(TriangleInfo)
#define KV_FLAT_KIND_UIElement                    KV_FLAT_OBJECT(UIElement)
#define KV_FLAT_KIND_UVMap                        KV_FLAT_OBJECT(UVMap)
#define KV_FLAT_KIND_VoxelSize                    KV_FLAT_OBJECT(VoxelSize)
#define KV_FLAT_KIND_ZippedFormat                 KV_FLAT_OBJECT(ZippedFormat)

// Callbacks: C# delegates of the wrapper classes (which keep them alive while the engine may
// call them).
#define KV_FLAT_KIND_Callback           (FFlatCallback, "Callback", "", "", "-")
#define KV_FLAT_KIND_Objective          (KvOptimizerObjective, "ObjectiveCallback", "", "", "-")
#define KV_FLAT_KIND_ShaperBody         (FShaperBody, "ShaperBody", "", "", "-")
#define KV_FLAT_KIND_NetworkReply       (FAPINetworkReply, "NetworkReplyCallback", "", "", "-")
#define KV_FLAT_KIND_LoggerCallback     (FCoreLoggerCallback, "LoggerCallback", "", "", "-")
#define KV_FLAT_KIND_SurfaceCallback    (FParametricSurface, "FSurface", "", "", "-")
#define KV_FLAT_KIND_PatternCallback    (FPatternFunction, "FPosition", "", "", "-")
#define KV_FLAT_KIND_VoxelizerWork      (FVoxelizerWork, "FWork", "", "", "-")
#define KV_FLAT_KIND_VoxelizerProgress  (FVoxelizerProgress, "FProgress", "", "", "-")
// clang-format on

// The parts of a kind.
#define KV_FLAT_KIND(kind) KV_FLAT_KIND_##kind
#define KV_FLAT_CTYPE(kind) KV_FLAT_CTYPE_(KV_FLAT_KIND(kind))
#define KV_FLAT_CTYPE_(tuple) KV_FLAT_CTYPE__ tuple
#define KV_FLAT_CTYPE__(ctype, ...) ctype

// Applies macro(argument) to each argument tuple, the results separated by commas
// (KV_FLAT_FOR_EACH_LIST) or not (KV_FLAT_FOR_EACH).
#define KV_FLAT_PARENS ()
#define KV_FLAT_EXPAND(...) KV_FLAT_EXPAND3(KV_FLAT_EXPAND3(KV_FLAT_EXPAND3(__VA_ARGS__)))
#define KV_FLAT_EXPAND3(...) KV_FLAT_EXPAND2(KV_FLAT_EXPAND2(KV_FLAT_EXPAND2(__VA_ARGS__)))
#define KV_FLAT_EXPAND2(...) KV_FLAT_EXPAND1(KV_FLAT_EXPAND1(KV_FLAT_EXPAND1(__VA_ARGS__)))
#define KV_FLAT_EXPAND1(...) __VA_ARGS__
#define KV_FLAT_FOR_EACH(macro, ...) __VA_OPT__(KV_FLAT_EXPAND(KV_FLAT_FOR_EACH_(macro, __VA_ARGS__)))
#define KV_FLAT_FOR_EACH_(macro, a, ...)                                                                     \
    macro(a) __VA_OPT__(KV_FLAT_FOR_EACH_AGAIN KV_FLAT_PARENS(macro, __VA_ARGS__))
#define KV_FLAT_FOR_EACH_AGAIN() KV_FLAT_FOR_EACH_
#define KV_FLAT_FOR_EACH_LIST(macro, ...)                                                                    \
    __VA_OPT__(KV_FLAT_EXPAND(KV_FLAT_FOR_EACH_LIST_(macro, __VA_ARGS__)))
#define KV_FLAT_FOR_EACH_LIST_(macro, a, ...)                                                                \
    macro(a) __VA_OPT__(, KV_FLAT_FOR_EACH_LIST_AGAIN KV_FLAT_PARENS(macro, __VA_ARGS__))
#define KV_FLAT_FOR_EACH_LIST_AGAIN() KV_FLAT_FOR_EACH_LIST_

// An argument tuple as a parameter ("uint32_t nCount") and as the name passed on (", nCount").
#define KV_FLAT_PARAMETER(argument) KV_FLAT_PARAMETER_ argument
#define KV_FLAT_PARAMETER_(kind, name, ...) KV_FLAT_CTYPE(kind) name
#define KV_FLAT_PASS(argument) KV_FLAT_PASS_ argument
#define KV_FLAT_PASS_(kind, name, ...) , name

// The declaration and the definition of one export.
#define KV_FLAT_DECLARATION(name, result, body, member, ...)                                                 \
    KV_API KV_FLAT_CTYPE(result) name(KV_FLAT_FOR_EACH_LIST(KV_FLAT_PARAMETER, __VA_ARGS__));
#define KV_FLAT_DEFINITION(name, result, body, member, ...)                                                  \
    KV_API KV_FLAT_CTYPE(result) name(KV_FLAT_FOR_EACH_LIST(KV_FLAT_PARAMETER, __VA_ARGS__))                 \
    {                                                                                                        \
        return body(#name KV_FLAT_FOR_EACH(KV_FLAT_PASS, __VA_ARGS__));                                      \
    }
