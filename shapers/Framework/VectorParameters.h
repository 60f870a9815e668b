#pragma once

// Three-component vector parameters (type "vector"). Their value lives in three variables,
// "Project." + strId + ".x", ".y" and ".z", edited by three boxes of one panel.

#include "Framework/ShaperParameter.h"

#include "Math/IntVector3.h"
#include "Math/Vector3.h"

namespace Kv
{

class CFloatVector3Parameter : public CShaperParameter
{
public:
    CFloatVector3Parameter(const QString& strName, const QString& strText, const QString& strUnit,
                           const TY3Vector<float>& vecDefault);
    virtual ~CFloatVector3Parameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    // "vector(x,y,z)" from the three variables' texts.
    QString strValue() override;
    // Vector text, bare list, one number for all three or an axis name; a text that does not
    // read leaves the variables alone.
    void SetValue(const QString& strValue) override;
    QString strDisplayVariable() override;
    // "vector(%f,%f,%f)".
    QString strDefault() override;

    const TY3Vector<float> vecDefault;
    const QString strUnit; // postfix of the three boxes
};

class CIntVector3Parameter : public CShaperParameter
{
public:
    CIntVector3Parameter(const QString& strName, const QString& strText, const QString& strUnit,
                         const TY3IntVector<int>& vecDefault);
    virtual ~CIntVector3Parameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strValue() override;
    // Vector text, bare list or one integer for all three; a text that does not read leaves
    // the variables alone.
    void SetValue(const QString& strValue) override;
    QString strDisplayVariable() override;
    // "vector(%d,%d,%d)".
    QString strDefault() override;

    const TY3IntVector<int> vecDefault;
    const QString strUnit;
};

} // namespace Kv
