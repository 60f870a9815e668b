#pragma once

// The automatic orientation of an assembly per alignment heuristic, cached in the
// assembly. The assembly asks for it through the hook this file installs while the engine
// library loads.

namespace Kv
{

class CAssembly;

// Fills the assembly's cache entry of the heuristic (0 to 8) once: nothing without solids
// or when the entry is computed already. Heuristics 0 (none) and 1 (center) turn nothing.
void ComputeAutoOrientation(CAssembly* poAssembly, unsigned nHeuristic);

} // namespace Kv
