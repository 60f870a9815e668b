#include "VoxelDrawing/ImplicitPattern.h"

namespace Kv
{

IImplicitPattern::~IImplicitPattern() = default;

} // namespace Kv
