#pragma once

// A nested implicit pattern written as pattern(name,period,thickness) (type "pattern"). Its
// value lives in three variables, "Project." + strId + ".strPattern", ".fPeriod" and
// ".fThickness", edited by a pattern choice and two sliders.

#include "Framework/ShaperParameter.h"

namespace Kv
{

class CPatternParameter : public CShaperParameter
{
public:
    CPatternParameter(const QString& strName, const QString& strText);
    virtual ~CPatternParameter();

    // Builds three temporary parameters each time, so it takes three identifiers.
    QString strPanelXML() override;
    int nPanelHeight() override;
    // "pattern(name,period,thickness)" from the three variables, absent ones empty.
    QString strValue() override;
    // Stores the first three comma-separated parts of "pattern(...)", trimmed and unchecked.
    // A text without that form, or with fewer than three parts, logs the warning "Wrong
    // pattern definition." and changes nothing.
    void SetValue(const QString& strValue) override;
    QString strDisplayVariable() override;
};

} // namespace Kv
