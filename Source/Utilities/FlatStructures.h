#pragma once

// The engine's value types that exports take and return by value. Apps' managed code
// declares the same fields in the same order (sequential layout) and the platform's calling
// convention (System V AMD64) moves them: small ones in registers, larger ones on the stack
// or through a hidden result pointer. That holds only while each type stays trivially
// copyable and standard-layout with exactly these sizes and offsets; a change here breaks
// every app, so the build stops instead.

#include "Math/AxisAlignedBox.h"
#include "Math/AxisAlignedRect.h"
#include "Math/IntVector2.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Matrix44.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <cstddef>
#include <type_traits>

namespace Kv::FlatInterface
{

template <class T>
constexpr bool bCrossesByValue = std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>;

static_assert(bCrossesByValue<TY2Vector<float>> && sizeof(TY2Vector<float>) == 8 &&
              offsetof(TY2Vector<float>, y) == 4);
static_assert(bCrossesByValue<TY2IntVector<int>> && sizeof(TY2IntVector<int>) == 8 &&
              offsetof(TY2IntVector<int>, y) == 4);
static_assert(bCrossesByValue<TY3Vector<float>> && sizeof(TY3Vector<float>) == 12 &&
              offsetof(TY3Vector<float>, y) == 4 && offsetof(TY3Vector<float>, z) == 8);
static_assert(bCrossesByValue<TY3Vector<double>> && sizeof(TY3Vector<double>) == 24 &&
              offsetof(TY3Vector<double>, y) == 8 && offsetof(TY3Vector<double>, z) == 16);
static_assert(bCrossesByValue<TY3IntVector<int>> && sizeof(TY3IntVector<int>) == 12 &&
              offsetof(TY3IntVector<int>, y) == 4 && offsetof(TY3IntVector<int>, z) == 8);
static_assert(bCrossesByValue<TYIntegerBox<int>> && sizeof(TYIntegerBox<int>) == 24 &&
              offsetof(TYIntegerBox<int>, vecMax) == 12);
static_assert(bCrossesByValue<TYIntegerRect<int>> && sizeof(TYIntegerRect<int>) == 16 &&
              offsetof(TYIntegerRect<int>, vecMax) == 8);
static_assert(bCrossesByValue<TYAxisAlignedBox<float>> && sizeof(TYAxisAlignedBox<float>) == 24 &&
              offsetof(TYAxisAlignedBox<float>, vecMax) == 12);
static_assert(bCrossesByValue<TYAxisAlignedRect<float>> && sizeof(TYAxisAlignedRect<float>) == 16 &&
              offsetof(TYAxisAlignedRect<float>, vecMax) == 8);
// Sixteen elements by column, then the kind flags.
static_assert(bCrossesByValue<TY44Matrix<float>> && sizeof(TY44Matrix<float>) == 68 &&
              offsetof(TY44Matrix<float>, m) == 0 && offsetof(TY44Matrix<float>, iKind) == 64);

} // namespace Kv::FlatInterface
