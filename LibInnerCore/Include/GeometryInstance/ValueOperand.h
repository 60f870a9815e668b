#pragma once

// The operand of plain values: numbers, vectors and texts returned by shapers.

#include "Math/Vector3.h"
#include "Operand/Operand.h"

#include <QString>

namespace Kv
{

class CValueOperand : public IOperand
{
public:
    class CValueItem : public IItem
    {
    public:
        // The text is the number with 10 significant digits, in the shorter notation.
        explicit CValueItem(double dValue);
        explicit CValueItem(int iValue);
        // The text read as a number (C locale) and as a vector, where it reads.
        explicit CValueItem(const QString& strText);
        CValueItem(const CValueItem&) = default;

        EOperandType eOperandType() const override { return OPERAND_TYPE_VALUE; }
        uint64_t lnApproxRAMUsage() const override { return 0; }
        // SHA-1 of the vector's floats, else of the number's double, else of the text.
        QString strHash() const override;
        std::shared_ptr<IItem> pxDuplicate() const override;

        QString strText;
        double dValue = 0;
        bool bIsNumber = false;
        TY3Vector<float> vecValue{0, 0, 0};
        bool bIsVector = false;
    };

    EOperandType eOperandType() const override { return OPERAND_TYPE_VALUE; }
};

} // namespace Kv
