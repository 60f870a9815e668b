/*
 * Holds a value as text, number and vector together, and hashes it by the most specific reading:
 * vector, then number, then text.
 */
#include "GeometryInstance/ValueOperand.h"

#include "Hashing/SHA1.h"
#include "Math/VectorFromString.h"
#include "Runtime/ValueText.h"

#include <QtEndian>

#include <cstring>

namespace Kv
{

CValueOperand::CValueItem::CValueItem(double dValueIn)
    : strText(strYFormatNumber(dValueIn)), dValue(dValueIn), bIsNumber(true)
{
}

CValueOperand::CValueItem::CValueItem(int iValue) : CValueItem(double(iValue)) {}

CValueOperand::CValueItem::CValueItem(const QString& strTextIn) : strText(strTextIn)
{
    // A text that is no number leaves 0 in dValue, so bIsNumber must be asked first.
    dValue = strTextIn.toDouble(&bIsNumber);
    if (!bIsNumber)
        dValue = 0;
    bIsVector = bYVectorFromString(strTextIn, &vecValue);
}

// The digest as 40 hexadecimal digits, like every other item hash: raw digest bytes cut at
// the first zero would make different values collide.
QString CValueOperand::CValueItem::strHash() const
{
    YSHA1 oHash;
    // The vector is tested first because a text may set both flags. Bytes are put in little-endian
    // order so that the hash is the same on every machine, and numbers are hashed by value, not by
    // how they were written.
    if (bIsVector)
    {
        char ab[12];
        for (int i = 0; i < 3; ++i)
            qToLittleEndian(vecValue[i], ab + 4 * i);
        oHash.AddData(ab, sizeof ab);
    }
    else if (bIsNumber)
    {
        char ab[8];
        qToLittleEndian(dValue, ab);
        oHash.AddData(ab, sizeof ab);
    }
    else
    {
        const QByteArray ba = strText.toUtf8();
        oHash.AddData(ba.constData(), int(ba.size()));
    }
    return QString::fromLatin1(oHash.oResult().toHex());
}

std::shared_ptr<IOperand::IItem> CValueOperand::CValueItem::pxDuplicate() const
{
    return std::make_shared<CValueItem>(*this);
}

} // namespace Kv
