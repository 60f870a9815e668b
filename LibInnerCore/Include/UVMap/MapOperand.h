#pragma once

// The operand that carries UV maps.

#include "UVMap/UVMap.h"

namespace Kv
{

class CMapOperand : public IOperand
{
public:
    CMapOperand() = default;
    // The map is the single item.
    explicit CMapOperand(std::shared_ptr<CUVMap> poMap) { m_apoItems.push_back(std::move(poMap)); }

    EOperandType eOperandType() const override { return OPERAND_TYPE_MAP; }
};

} // namespace Kv
