#pragma once

// A printer and its material as the printer exports read them: the settings by name, the
// print volume, optical resolution and image padding.

#include "Framework/RecipeProject.h"

#include <memory>

namespace Kv
{

class CMaterial;
class CPrinter;

class CPrinterProfiles final : public IPrintProfiles
{
public:
    // Either may be null: its settings then all take their defaults (the printer's figures
    // those of a printer read from no profile).
    CPrinterProfiles(std::shared_ptr<CPrinter> poPrinter, std::shared_ptr<CMaterial> poMaterial);

    double dPrinterProperty(const QString& strKey, double dDefault) const override;
    double dMaterialProperty(const QString& strKey, double dDefault, const QString& strProfile,
                             double dLayerThickness) const override;
    TY3Vector<float> vecPrintVolume() const override;
    TY2IntVector<int> vecOpticalResolution() const override;
    TY2IntVector<int> vecImagePadding() const override;

private:
    std::shared_ptr<CPrinter> m_poPrinter;
    std::shared_ptr<CMaterial> m_poMaterial;
};

} // namespace Kv
