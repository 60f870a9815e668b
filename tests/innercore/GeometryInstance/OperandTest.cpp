/*
 * Pins down the operand layer: type codes and their names, the mapping between geometry kinds and
 * operand types, the compatibility rules between type names, and the text, flags and hashes of
 * value items. The last test builds real density instances, wraps them in operands and looks
 * fields up by position among mixed operands. Codes outside the known range are tried as well, and
 * have to give an empty name or no operand.
 */
#include "Operand/Operand.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/OperandQueries.h"
#include "GeometryInstance/ValueOperand.h"
#include "SparseField/8BitColorField.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <string>

using namespace Kv;

// The codes and names are stored in recipes and caches.
TEST(Operand, TypeNamesByStoredCode)
{
    // The position in this array is the stored code, from 0 for assembly to 5 for value, so
    // reordering it would change the meaning of stored data.
    const char* const aszNames[] = {"assembly", "lattice", "pointcloud", "density", "map", "value"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::string(aszNames[i]), IOperand::szOperandTypeName(IOperand::EOperandType(i))) << i;
    // An unknown code must yield an empty string and not a null pointer, which could not be
    // compared with a std::string.
    EXPECT_EQ(std::string(), IOperand::szOperandTypeName(IOperand::EOperandType(6)));
    EXPECT_EQ(std::string(), IOperand::szOperandTypeName(IOperand::EOperandType(-1)));
}

TEST(Operand, KindsMapToOperandTypes)
{
    using G = CGeometryInstance;
    const std::pair<G::EType, IOperand::EOperandType> aPairs[] = {
        {G::TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_ASSEMBLY},
        {G::TYPE_LATTICE, IOperand::OPERAND_TYPE_LATTICE},
        {G::TYPE_DENSITY, IOperand::OPERAND_TYPE_DENSITY},
        {G::TYPE_POINTCLOUD, IOperand::OPERAND_TYPE_POINTCLOUD}};
    // Both directions are checked for each pair, so the two conversions must stay inverse to each
    // other.
    for (const auto& [eKind, eOperand] : aPairs)
    {
        EXPECT_EQ(G::eOperandTypeFromType(eKind), eOperand);
        EXPECT_EQ(G::eTypeFromOperandType(eOperand), eKind);
    }
    for (int i = 0; i < 6; ++i)
    {
        const auto poOperand = IOperand::poCreateForType(IOperand::EOperandType(i));
        ASSERT_TRUE(poOperand) << i;
        EXPECT_EQ(poOperand->eOperandType(), i);
        EXPECT_TRUE(poOperand->m_apoItems.empty());
    }
    // The temporary pointer lives until the end of the full expression, so the raw pointer is
    // still valid when the cast result is tested.
    EXPECT_TRUE(
        dynamic_cast<CGeometryOperand*>(IOperand::poCreateForType(IOperand::OPERAND_TYPE_POINTCLOUD).get()));
    EXPECT_FALSE(IOperand::poCreateForType(IOperand::EOperandType(6)));
    EXPECT_FALSE(IOperand::poCreateForType(IOperand::EOperandType(-1)));
}

TEST(Operand, TypeCompatibility)
{
    struct SCase
    {
        const char* a;
        const char* b;
        bool bExpected;
    };
    // The order of the two names matters: operand with map is compatible, map with operand is not.
    // Geometry and lattice go together both ways, density does not pass as geometry, and the
    // comparison is case-sensitive.
    const SCase aCases[] = {
        {"density", "density", true},   {"density", "geometry", false},  {"density", "operand", true},
        {"value", "operand", false},    {"operand", "map", true},        {"map", "operand", false},
        {"operand", "geometry", true},  {"geometry", "operand", false},  {"geometry", "lattice", true},
        {"lattice", "geometry", true},  {"pointcloud", "operand", true}, {"assembly", "density", false},
        {"operand", "value", false},    {"geometry", "density", false},  {"Density", "density", false},
        {"operand", "pointcloud", true}};
    for (const SCase& c : aCases)
        EXPECT_EQ(bAreOperandTypesCompatible(c.a, c.b), c.bExpected) << c.a << " " << c.b;
}

TEST(Operand, ValueItems)
{
    using CItem = CValueOperand::CValueItem;
    const CItem oInt(3), oDouble(3.0);
    EXPECT_EQ(oInt.strText, QStringLiteral("3"));
    EXPECT_EQ(oInt.strText, oDouble.strText);
    EXPECT_EQ(oInt.dValue, 3.0);
    EXPECT_TRUE(oInt.bIsNumber && !oInt.bIsVector);
    // Integer and floating-point 3 hash alike because the hash is taken over the number as a
    // double, whichever constructor was used.
    EXPECT_EQ(oInt.strHash(), oDouble.strHash());
    // The text is the short form of the number, not the full expansion of the nearest double.
    EXPECT_EQ(CItem(0.1).strText, QStringLiteral("0.1"));
    EXPECT_EQ(CItem(1e20).strText, QStringLiteral("1e+20"));
    EXPECT_EQ(oInt.eOperandType(), IOperand::OPERAND_TYPE_VALUE);

    // Text of three comma-separated numbers is recognised as a vector, and then does not count as
    // a number.
    const CItem oVector(QStringLiteral("1, 2, 3"));
    EXPECT_TRUE(oVector.bIsVector);
    EXPECT_FALSE(oVector.bIsNumber);
    EXPECT_EQ(oVector.vecValue, TY3Vector<float>(1, 2, 3));
    const CItem oText(QStringLiteral("abc"));
    EXPECT_FALSE(oText.bIsVector || oText.bIsNumber);
    EXPECT_EQ(oText.dValue, 0.0);

    // Hashes: hexadecimal digests of the vector's floats, the number's double or the text.
    auto strSha1 = [](const QByteArray& ba)
    { return QString::fromLatin1(QCryptographicHash::hash(ba, QCryptographicHash::Sha1).toHex()); };
    // The expected hashes cover the raw bytes in memory, 12 for three floats and 8 for a double,
    // so they depend on the width of these types.
    const float afVector[] = {1, 2, 3};
    const double dThree = 3;
    EXPECT_EQ(oVector.strHash(), strSha1(QByteArray(reinterpret_cast<const char*>(afVector), 12)));
    EXPECT_EQ(oInt.strHash(), strSha1(QByteArray(reinterpret_cast<const char*>(&dThree), 8)));
    EXPECT_EQ(oText.strHash(), strSha1("abc"));
    EXPECT_NE(CItem(QStringLiteral("abd")).strHash(), oText.strHash());

    // The base content slots: no content hash, links and marks ignored.
    auto poCopy = oText.pxDuplicate();
    EXPECT_TRUE(poCopy->strContentHash().isEmpty());
    // The linked item holds 5, so the copy's text would change if the link were followed.
    poCopy->LinkContent(std::make_shared<CItem>(5));
    poCopy->MakeContentReadOnly();
    EXPECT_EQ(static_cast<CItem&>(*poCopy).strText, QStringLiteral("abc"));
}

namespace
{

// Builds a one-brick field with a single voxel set, then simplifies it. Different values give the
// tests fields with different content.
std::shared_ptr<CDensityField> poFieldWithValue(unsigned short tValue)
{
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    poField->bSetValue({1, 2, 3}, tValue);
    poField->Simplify(nullptr, false);
    return poField;
}

} // namespace

TEST(Operand, NthDensityLookUps)
{
    auto poFirst = std::make_shared<CDensityInstance>(poFieldWithValue(40000), nullptr);
    auto poSecond = std::make_shared<CDensityInstance>(poFieldWithValue(50000), nullptr);
    // Only the second instance gets a colour field, which lets the colour look-up be told apart
    // from the density look-up.
    poSecond->m_poColorField =
        std::make_shared<C8BitColorField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    // A density-typed operand whose first item is not a density instance does not count.
    auto poStray = std::make_shared<CGeometryOperand>(CGeometryInstance::TYPE_DENSITY);
    poStray->m_apoItems.push_back(std::make_shared<CValueOperand::CValueItem>(1));
    const std::vector<std::shared_ptr<IOperand>> apoOnlyStray = {poStray};
    EXPECT_FALSE(poNthDensityField(apoOnlyStray, 0));

    // Only the operands holding poFirst and poSecond count, as numbers 0 and 1. The stray one, the
    // value operand, the null pointer and the density operand without items are all skipped
    // without using up a number.
    const std::vector<std::shared_ptr<IOperand>> apo = {
        poStray,
        std::make_shared<CValueOperand>(),
        std::make_shared<CGeometryOperand>(poFirst),
        nullptr,
        std::make_shared<CGeometryOperand>(CGeometryInstance::TYPE_DENSITY),
        std::make_shared<CGeometryOperand>(poSecond)};
    EXPECT_EQ(poNthDensityField(apo, 0), poFirst->poField());
    EXPECT_EQ(poNthDensityField(apo, 1), poSecond->poField());
    EXPECT_FALSE(poNthDensityField(apo, 2));
    // The colour look-up counts density instances and not colour fields: number 0 is poFirst,
    // which has none, so the result is null and does not move on to poSecond.
    EXPECT_FALSE(poNthDensityColorField(apo, 0));
    EXPECT_EQ(poNthDensityColorField(apo, 1), poSecond->m_poColorField);
    // The operand takes its type from the instance it wraps.
    EXPECT_EQ(std::make_shared<CGeometryOperand>(poFirst)->eOperandType(), IOperand::OPERAND_TYPE_DENSITY);
}
