#pragma once

// Printer profiles: a printer family (one profile file) and its printers, with the property
// look-up that shapers, exporters and apps read settings through (a printer's own value,
// else its family's). Names are compared without regard to case: property keys are stored
// lower-cased.
//
// Only what the slice writers need so far: the printer's print volume and optical resolution
// and the parsing of their profile attributes; the profile files, materials and the writer
// come with the profiles themselves.

#include "DensityField/VoxelSize.h"
#include "Math/Vector3.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace Kv
{

class CPrinter;

class CPrinterFamily
{
public:
    // The family's property, else the default.
    QString strGetProperty(const QString& strKey, const QString& strDefault) const;

    QString m_strManufacturer = QStringLiteral("Plexa");
    QString m_strFamily = QStringLiteral("Generic FDM Printers");
    QString m_strFolder = QStringLiteral("Printers/");
    QString m_strPrinterList;
    bool m_bShellAndInfill = true;
    std::map<QString, QString> m_oProperties;
    std::vector<std::shared_ptr<CPrinter>> m_apxPrinters;
};

class CPrinter
{
public:
    explicit CPrinter(std::shared_ptr<CPrinterFamily> pxFamily) : m_pxFamily(std::move(pxFamily)) {}

    // The printer's own property, else the family's, else the default.
    QString strGetProperty(const QString& strKey, const QString& strDefault) const;
    // False for an empty text, "0" or "false" (any case), true for any other text.
    bool bGetProperty(const QString& strKey, bool bDefault) const;
    // The default when the text is no number.
    double dGetProperty(const QString& strKey, double dDefault) const;
    // Into the printer's own map; parsed fields stay as they are.
    void SetProperty(const QString& strKey, const QString& strValue);
    // A negative component gives (0, 0, 0).
    void SetPrintVolume(const TY3Vector<float>& vecPrintVolume);
    void ResetPrintVolume() { m_vecPrintVolume = m_vecDefaultPrintVolume; }

    // Applies one recognised attribute of a Printer (or PrinterFamily) element to its field:
    // "printVolume" (vector text; unparsable text leaves it), "opticalResolution" and
    // "imagePadding" (two decimal ints separated by ","; anything but two parts leaves it).
    // Other names change nothing here.
    void ApplyAttribute(const QString& strName, const QString& strValue);

    std::shared_ptr<CPrinterFamily> m_pxFamily;
    QString m_strModel = QStringLiteral("Generic FDM Printer");
    TY3Vector<float> m_vecPrintVolume{200, 200, 200};
    TY3Vector<float> m_vecDefaultPrintVolume{200, 200, 200};
    CVoxelSize m_oVoxelSize{10.0f};
    int m_anOpticalResolution[2] = {0, 0};
    int m_anImagePadding[2] = {0, 0};
    double m_adLayerThickness[3] = {0.1, 0.1, 0.2};
    QString m_strDefaultProfile = QStringLiteral("Default");
    double m_adShellThickness[3] = {0.5, 1.0, 10.0};
    int m_eAlignment = 0;
    std::map<QString, QString> m_oProperties;
};

} // namespace Kv
