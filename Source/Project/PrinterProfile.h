#pragma once

// Printer profiles: a printer family (one profile file, "Printers/*.xml" among the assets)
// and its printers with their material trees (Material.h), the property look-up that
// shapers, exporters and apps read settings through (a printer's own value, else its
// family's), the loader with its fallbacks and the writer that embeds a family in a project
// file. Names are compared without regard to case: property keys are stored lower-cased.
// Problems are logged under "XML Profiles" and loading goes on.
//
// The loaded families form one process-wide list. It is rebuilt while other threads look
// families up, so it is guarded by one mutex and handed out as copies; the family, printer
// and material objects themselves carry no lock (they are replaced, never changed, by a
// reload).
//
// Ownership: a family owns its printers, a printer its material trees, and the links back up
// (printer to family, material to parent) are plain pointers. Every shared pointer to a
// printer or material that a family hands out (poPrinter, poFindPrinter, poFindMaterial,
// poDefaultMaterial) shares the family's ownership, so whoever keeps a printer or material
// keeps the whole family it reads settings through, also after a reload replaced it in the
// global list.

#include "DensityField/VoxelSize.h"
#include "Math/Vector3.h"
#include "Project/Material.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QXmlStreamAttributes;
class QXmlStreamReader;
class QXmlStreamWriter;

namespace Kv
{

class CPrinter;
class CPrinterFamily;

using TPrinterFamilyList = std::vector<std::shared_ptr<CPrinterFamily>>;

// A copy of the global family list (empty until profiles were loaded).
TPrinterFamilyList aGetPrinterFamilies();
// Rebuilds the global list from the assets "Printers/*.xml" ("Printers/Default.xml" only when
// it is the only one); a fallback family "Generic FDM Printers" with one printer when none
// loads.
void LoadPrinterProfiles();
// Reads one profile file into the global list, replacing a family of the same name (any
// case) at its place, else appending it; false when the file yields no family.
bool bLoadPrinterProfile(const QString& strPath);
// The first family of the global list with that name (any case), or empty.
std::shared_ptr<CPrinterFamily> poFindPrinterFamily(const QString& strName);

class CPrinterFamily : public std::enable_shared_from_this<CPrinterFamily>
{
public:
    // Reads the profile file through the asset manager; empty after a log line when it has
    // no PrinterFamily root, no printer or is malformed.
    static std::shared_ptr<CPrinterFamily> poLoadFile(const QString& strPath);
    // Reads a PrinterFamily element (the reader on its start) to its end; material files
    // are looked for in strFolder (ending in "/", or empty).
    static std::shared_ptr<CPrinterFamily> poFromXml(QXmlStreamReader& oReader, const QString& strFolder);
    // The family as one PrinterFamily element with its printers and material trees.
    void WriteToXml(QXmlStreamWriter& oWriter) const;

    // The family's property, else the default.
    QString strGetProperty(const QString& strKey, const QString& strDefault) const;
    // The first printer of that model (any case), or empty.
    std::shared_ptr<CPrinter> poFindPrinter(const QString& strModel) const;
    // Printer i (below m_apxPrinters.size()), sharing the family's ownership.
    std::shared_ptr<CPrinter> poPrinter(std::size_t i) const;
    // A pointer to something the family owns that keeps the family alive; a plain pointer
    // to it when the family is not held by a shared pointer (a family on the stack).
    template <class T>
    std::shared_ptr<T> poShare(T* p) const
    {
        if (std::shared_ptr<const CPrinterFamily> poSelf = weak_from_this().lock())
            return std::shared_ptr<T>(std::move(poSelf), p);
        return std::shared_ptr<T>(std::shared_ptr<T>(), p);
    }

    QString m_strManufacturer = QStringLiteral("Plexa");
    QString m_strFamily = QStringLiteral("Generic FDM Printers");
    QString m_strFolder = QStringLiteral("Printers/");
    QString m_strPrinterList;
    bool m_bShellAndInfill = true;
    QStringList m_astrIncludedPaths;
    QStringList m_astrIncludedTexts;
    std::map<QString, QString> m_oProperties;
    std::vector<std::unique_ptr<CPrinter>> m_apxPrinters;
};

class CPrinter
{
public:
    // The family owns the printer (through m_apxPrinters) or outlives it; may be null.
    explicit CPrinter(CPrinterFamily* poFamily = nullptr) : m_poFamily(poFamily) {}

    // Reads a Printer element to its end: the recognised attributes of the family element,
    // then its own, then its includes and material trees; the default material is the first
    // leaf, or the first whose "default" is "true".
    static std::unique_ptr<CPrinter> poFromXml(QXmlStreamReader& oReader, CPrinterFamily* poFamily,
                                               const QXmlStreamAttributes& oFamilyAttributes,
                                               QStringList* pastrIncludedPaths,
                                               QStringList* pastrIncludedTexts, const QString& strFolder);
    // A printer without default material gets an empty one (logged).
    void EnsureDefaultMaterial();
    // The first leaf material of that full name (any case) / of that id, or empty; it keeps
    // the printer's family alive.
    std::shared_ptr<CMaterial> poFindMaterial(const QString& strFullName) const;
    std::shared_ptr<CMaterial> poFindMaterial(const QUuid& oGuid) const;
    // m_pxDefaultMaterial, keeping the printer's family alive.
    std::shared_ptr<CMaterial> poDefaultMaterial() const { return poShare(m_pxDefaultMaterial); }
    // The family (owner of this printer), or empty for a printer without one.
    std::shared_ptr<CPrinterFamily> poFamily() const;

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

    // Applies one recognised attribute of a Printer (or PrinterFamily) element (name in any
    // case) to its field: "model", "alignment" (unknown names give 0), "printVolume",
    // "layerThickness", "shellThickness" (vector texts), "voxelsPerUnit" (a finite number
    // above 0), "opticalResolution" and "imagePadding" (two decimal ints separated by ","),
    // "defaultProfile". A value that does not read leaves the field; other names change
    // nothing here.
    void ApplyAttribute(const QString& strName, const QString& strValue);

    // Non-owning: the family owns its printers.
    CPrinterFamily* m_poFamily = nullptr;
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
    CMaterial::TList m_apxMaterials;
    CMaterial::TList m_apxLeafMaterials;
    std::shared_ptr<CMaterial> m_pxDefaultMaterial;
    std::map<QString, QString> m_oProperties;

private:
    // A material of this printer's tree as a pointer that keeps the family alive.
    std::shared_ptr<CMaterial> poShare(const std::shared_ptr<CMaterial>& poMaterial) const;
};

} // namespace Kv
