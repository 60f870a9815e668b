#pragma once

// The automatic orientation of an assembly per alignment heuristic, cached in the
// assembly. The assembly asks for it through the hook this file installs while the engine
// library loads.

namespace Kv
{

class CAssembly;

// Fills the assembly's cache entry of the heuristic (0 to 8) once: nothing without solids
// or when the entry is computed already. The entry counts as computed from the start, and
// the assembly's alignment mutex is held throughout, so that other threads asking for it
// wait for the finished rotation. Heuristics 0 (none) and 1 (center) turn nothing; the
// others climb over (rx, ry) on the pool and may set the entry's resting state.
void ComputeAutoOrientation(CAssembly* poAssembly, unsigned nHeuristic);

// The Y angle turned by half a turn, kept within (-360, 360) by the floating remainder:
// how a height search puts the centre of mass low.
float fHalfTurnAboutY(float fRy);

} // namespace Kv
