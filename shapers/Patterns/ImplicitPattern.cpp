#include "Patterns/ImplicitPattern.h"

namespace Kv
{

CImplicitPattern::~CImplicitPattern() = default;

} // namespace Kv
