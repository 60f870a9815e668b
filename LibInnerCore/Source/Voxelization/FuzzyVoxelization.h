#pragma once

// Deciding inside and outside of a fuzzy voxelization's distance shell: whatever the outside
// cannot reach by climbing the shell from below is inside and is mirrored about half density.

class IYActionProgress;
class QElapsedTimer;

namespace Kv
{

class CDensityField;

// False (YSetError for out of memory) when memory ran out or the progress asked to abort.
bool bDecideFuzzyInside(CDensityField& oField, IYActionProgress* poProgress, QElapsedTimer& oTimer);

} // namespace Kv
