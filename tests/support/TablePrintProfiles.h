/*
 * Answers profile queries from public fields that a test fills before handing the object to the
 * code it checks. Numeric properties come from two maps, one for the printer and one for the
 * material; volume, resolution and padding are returned as they stand.
 */
#pragma once

// A printer and material given as tables of numbers, for tests of the printer file writers.

#include "Framework/RecipeProject.h"

#include <QString>

#include <map>

namespace TestSupport
{

class CTablePrintProfiles : public Kv::IPrintProfiles
{
public:
    // A key missing from the table gives the caller's default, so a test lists only the values it
    // wants to differ.
    double dPrinterProperty(const QString& strKey, double dDefault) const override
    {
        const auto it = m_aPrinter.find(strKey);
        return it == m_aPrinter.end() ? dDefault : it->second;
    }
    // The last two parameters are ignored: the answer depends on the key and the default alone.
    double dMaterialProperty(const QString& strKey, double dDefault, const QString&, double) const override
    {
        const auto it = m_aMaterial.find(strKey);
        return it == m_aMaterial.end() ? dDefault : it->second;
    }
    TY3Vector<float> vecPrintVolume() const override { return m_vecVolume; }
    TY2IntVector<int> vecOpticalResolution() const override { return m_vecResolution; }
    TY2IntVector<int> vecImagePadding() const override { return m_vecPadding; }

    std::map<QString, double> m_aPrinter, m_aMaterial;
    // Volume and resolution match: 14.4 / 144 and 25.6 / 256 both give 0.1 per pixel, so changing
    // one alone changes the pixel size.
    TY3Vector<float> m_vecVolume{14.4f, 25.6f, 50.0f};
    TY2IntVector<int> m_vecResolution{144, 256};
    TY2IntVector<int> m_vecPadding;
};

} // namespace TestSupport
