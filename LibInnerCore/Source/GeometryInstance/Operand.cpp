#include "GeometryInstance/Operand.h"

#include <iterator>

namespace Kv
{

const char* IOperand::szOperandTypeName(EOperandType eType)
{
    static const char* const s_aszNames[] = {"assembly", "lattice", "pointcloud", "density", "map", "value"};
    const auto n = static_cast<uint32_t>(eType);
    return n < std::size(s_aszNames) ? s_aszNames[n] : "";
}

} // namespace Kv
