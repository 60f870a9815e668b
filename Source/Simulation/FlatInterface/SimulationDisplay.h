#pragma once

// The flat interface's result display of a solution: colours of one field component on a
// density field (a colour field the instance then shares) or on the triangles of a geometry,
// handed to the viewport through the front end. Without a window the front end colours and
// reports as it does for any run without one.

#include "Math/Vector2.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// The range the colours span (minimum, maximum), or (0, 0) when nothing could be coloured.
KV_API TY2Vector<float> SimulationSolution_AttachColorField(void* hSolution, std::int32_t eField, int iComponent,
                                                            void* hField);
// Colours the density field and makes it the project's main result, with the colour bar.
KV_API void SimulationSolution_DisplayResult(void* hSolution, std::int32_t eField, int iComponent, void* hField);
// Colours the triangles of the geometry by one component, or by the whole field.
KV_API bool SimulationSolution_bDisplayResult(void* hSolution, std::int32_t eField, int iComponent, void* hGeometry);
KV_API bool SimulationSolution_bDisplayResult2(void* hSolution, std::int32_t eField, void* hGeometry);
