/*
 * Builds an operand either from one instance, whose type is read before the pointer moves into the
 * item list, or empty from a bare type.
 */
#include "GeometryInstance/GeometryOperand.h"

namespace Kv
{

CGeometryOperand::CGeometryOperand(std::shared_ptr<CGeometryInstance> poInstance)
    : eType(CGeometryInstance::eOperandTypeFromType(poInstance->eType()))
{
    m_apoItems.push_back(std::move(poInstance));
}

CGeometryOperand::CGeometryOperand(CGeometryInstance::EType eKind)
    : eType(CGeometryInstance::eOperandTypeFromType(eKind))
{
}

} // namespace Kv
