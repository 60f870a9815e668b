/*
 * Turns an operand type into its name and into a new operand of the matching class. The four
 * geometry types share one class and differ in the geometry type passed to it.
 */
#include "Operand/Operand.h"

#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/ValueOperand.h"
#include "UVMap/MapOperand.h"

#include <iterator>

namespace Kv
{

const char* IOperand::szOperandTypeName(EOperandType eType)
{
    static const char* const s_aszNames[] = {"assembly", "lattice", "pointcloud", "density", "map", "value"};
    const auto n = static_cast<uint32_t>(eType);
    // The enumeration value is the index, so the table must keep its order; a value past the end
    // gives an empty name.
    return n < std::size(s_aszNames) ? s_aszNames[n] : "";
}

std::shared_ptr<IOperand> IOperand::poCreateForType(EOperandType eType)
{
    switch (eType)
    {
    case OPERAND_TYPE_ASSEMBLY:
    case OPERAND_TYPE_LATTICE:
    case OPERAND_TYPE_POINTCLOUD:
    case OPERAND_TYPE_DENSITY:
        return std::make_shared<CGeometryOperand>(CGeometryInstance::eTypeFromOperandType(eType));
    case OPERAND_TYPE_MAP:
        return std::make_shared<CMapOperand>();
    case OPERAND_TYPE_VALUE:
        return std::make_shared<CValueOperand>();
    }
    return {};
}

} // namespace Kv
