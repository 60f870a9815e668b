#pragma once

// Parameters that take objects (density fields, assemblies, lattices, point clouds, maps)
// instead of values, and the return slots. Their type text names the kind of object and
// astrAllowedTypes every kind a call may pass. They have no panel and no default.

#include "Framework/ShaperParameter.h"

namespace Kv
{

// Type "operand": any of the seven kinds.
class COperandParameter : public CShaperParameter
{
public:
    COperandParameter(const QString& strName, bool bOptional);
    virtual ~COperandParameter();

    bool bIsOperand() override;
    QString strDisplayVariable() override;
    bool bIsOptional() override;

    const bool bOptional;

protected:
    COperandParameter(const QString& strName, bool bOptional, const QString& strType,
                      std::vector<QString> astrAllowedTypes);
};

// Geometry of any placed kind: "geometry", "assembly", "lattice" or "pointcloud".
class CGeometryParameter : public COperandParameter
{
public:
    explicit CGeometryParameter(const QString& strName);
    virtual ~CGeometryParameter();
};

class CAssemblyParameter : public COperandParameter
{
public:
    CAssemblyParameter(const QString& strName, bool bOptional);
    virtual ~CAssemblyParameter();
};

class CLatticeParameter : public COperandParameter
{
public:
    explicit CLatticeParameter(const QString& strName);
    virtual ~CLatticeParameter();
};

class COrientedPointCloudParameter : public COperandParameter
{
public:
    explicit COrientedPointCloudParameter(const QString& strName);
    virtual ~COrientedPointCloudParameter();
};

class CDensityParameter : public COperandParameter
{
public:
    CDensityParameter(const QString& strName, bool bOptional);
    virtual ~CDensityParameter();
};

class CMapParameter : public COperandParameter
{
public:
    explicit CMapParameter(const QString& strName);
    virtual ~CMapParameter();
};

// Return slots of plain values: no name, only a type text. A shaper that returns an object
// lists an object parameter with the empty name instead.
class CFloatReturnParameter : public COperandParameter
{
public:
    CFloatReturnParameter();
    virtual ~CFloatReturnParameter();
};

class CIntReturnParameter : public COperandParameter
{
public:
    CIntReturnParameter();
    virtual ~CIntReturnParameter();
};

class CStringReturnParameter : public COperandParameter
{
public:
    CStringReturnParameter();
    virtual ~CStringReturnParameter();
};

class CVectorReturnParameter : public COperandParameter
{
public:
    CVectorReturnParameter();
    virtual ~CVectorReturnParameter();
};

} // namespace Kv
