/*
 * Builds the descriptions of object parameters and return slots, which differ only in their type
 * text, the list of types they accept and whether they may be omitted. The constructors all end in
 * the protected one, which stores these. The general operand and the geometry parameter list
 * several types, while the classes made by the macro list just their own.
 */
#include "Framework/OperandParameters.h"

namespace Kv
{

// This list has to name every kind a general operand may be, because acceptance is spelled out
// type by type: a new object kind is not covered until its text is added here.
COperandParameter::COperandParameter(const QString& strName, bool bOptional)
    : COperandParameter(strName, bOptional, QStringLiteral("operand"),
                        {QStringLiteral("operand"), QStringLiteral("geometry"), QStringLiteral("assembly"),
                         QStringLiteral("lattice"), QStringLiteral("pointcloud"), QStringLiteral("density"),
                         QStringLiteral("map")})
{
}

COperandParameter::COperandParameter(const QString& strName, bool bOptional, const QString& strType,
                                     std::vector<QString> astrAllowedTypes)
    : CShaperParameter(strName, QString(), strType), bOptional(bOptional)
{
    // The parameter hides the inherited member of the same name, so this-> is needed to reach the
    // member. It is assigned in the body because a constructor's initializer list cannot name a
    // base class's member.
    this->astrAllowedTypes = std::move(astrAllowedTypes);
}

COperandParameter::~COperandParameter() = default;

bool COperandParameter::bIsOperand()
{
    return true;
}

QString COperandParameter::strDisplayVariable()
{
    return {};
}

bool COperandParameter::bIsOptional()
{
    return bOptional;
}

// Density is left out of the accepted types, so a shaper that also works on density fields needs
// another parameter class.
CGeometryParameter::CGeometryParameter(const QString& strName)
    : COperandParameter(strName, false, QStringLiteral("geometry"),
                        {QStringLiteral("geometry"), QStringLiteral("assembly"), QStringLiteral("lattice"),
                         QStringLiteral("pointcloud")})
{
}

CGeometryParameter::~CGeometryParameter() = default;

// The classes that accept only their own kind.
#define KV_DEFINE_SINGLE_KIND(Class, szType, Arguments, ...)                                                 \
    Class::Class Arguments                                                                                   \
        : COperandParameter(__VA_ARGS__, QStringLiteral(szType), {QStringLiteral(szType)})                   \
    {                                                                                                        \
    }                                                                                                        \
    Class::~Class() = default;

// The variable arguments carry the name and the optional flag, and the type text serves twice.
// CLatticeParameter, for example, passes strName, false, "lattice" and the list {"lattice"}. The
// return slots pass an empty QString as their name.
KV_DEFINE_SINGLE_KIND(CAssemblyParameter, "assembly", (const QString& strName, bool bOptional), strName,
                      bOptional)
KV_DEFINE_SINGLE_KIND(CLatticeParameter, "lattice", (const QString& strName), strName, false)
KV_DEFINE_SINGLE_KIND(COrientedPointCloudParameter, "pointcloud", (const QString& strName), strName, false)
KV_DEFINE_SINGLE_KIND(CDensityParameter, "density", (const QString& strName, bool bOptional), strName,
                      bOptional)
KV_DEFINE_SINGLE_KIND(CMapParameter, "map", (const QString& strName), strName, false)
KV_DEFINE_SINGLE_KIND(CFloatReturnParameter, "float", (), QString(), false)
KV_DEFINE_SINGLE_KIND(CIntReturnParameter, "int", (), QString(), false)
KV_DEFINE_SINGLE_KIND(CStringReturnParameter, "string", (), QString(), false)
KV_DEFINE_SINGLE_KIND(CVectorReturnParameter, "vector", (), QString(), false)

#undef KV_DEFINE_SINGLE_KIND

} // namespace Kv
