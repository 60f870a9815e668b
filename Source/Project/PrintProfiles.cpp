/*
 * Forwards setting look-ups to a printer and a material and supplies a fallback wherever the one
 * asked is null. The two pointers are held for the object's lifetime, and no value is cached, so a
 * later change to the printer shows in the next call.
 */
#include "Project/PrintProfiles.h"

#include "Project/Material.h"
#include "Project/PrinterProfile.h"

namespace Kv
{

CPrinterProfiles::CPrinterProfiles(std::shared_ptr<CPrinter> poPrinter, std::shared_ptr<CMaterial> poMaterial)
    : m_poPrinter(std::move(poPrinter)), m_poMaterial(std::move(poMaterial))
{
}

double CPrinterProfiles::dPrinterProperty(const QString& strKey, double dDefault) const
{
    return m_poPrinter ? m_poPrinter->dGetProperty(strKey, dDefault) : dDefault;
}

double CPrinterProfiles::dMaterialProperty(const QString& strKey, double dDefault, const QString& strProfile,
                                           double dLayerThickness) const
{
    return m_poMaterial ? m_poMaterial->dGetProperty(strKey, dDefault, strProfile, dLayerThickness) : dDefault;
}

TY3Vector<float> CPrinterProfiles::vecPrintVolume() const
{
    // Without a printer the figure is read from a temporary CPrinter, whose member initialisers
    // give 200 x 200 x 200.
    return m_poPrinter ? m_poPrinter->m_vecPrintVolume : CPrinter().m_vecPrintVolume;
}

TY2IntVector<int> CPrinterProfiles::vecOpticalResolution() const
{
    if (!m_poPrinter)
        return {};
    return {m_poPrinter->m_anOpticalResolution[0], m_poPrinter->m_anOpticalResolution[1]};
}

TY2IntVector<int> CPrinterProfiles::vecImagePadding() const
{
    if (!m_poPrinter)
        return {};
    return {m_poPrinter->m_anImagePadding[0], m_poPrinter->m_anImagePadding[1]};
}

} // namespace Kv
