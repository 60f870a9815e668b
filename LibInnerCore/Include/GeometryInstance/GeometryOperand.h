#pragma once

// The operand that carries geometry instances of one kind.

#include "GeometryInstance/GeometryInstance.h"

namespace Kv
{

class CGeometryOperand : public IOperand
{
public:
    // The instance is the single item; the type follows its kind.
    explicit CGeometryOperand(std::shared_ptr<CGeometryInstance> poInstance);
    // An empty list for instances of that kind.
    explicit CGeometryOperand(CGeometryInstance::EType eKind);

    EOperandType eOperandType() const override { return eType; }

    EOperandType eType;
};

} // namespace Kv
