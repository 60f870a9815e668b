#pragma once

// A recipe: the named chain of shaper steps that builds a part, with its voxel size and the
// store of operands its steps read and write. Shapers receive it by pointer and pass it on.

namespace Kv
{

class CRecipe;

} // namespace Kv
