#pragma once

// One node of a printer's material tree. The same class serves materials, material groups,
// printing profiles and thickness options: a setting of a material is found in the
// thickness option that applies to the layer thickness, in the printing profile, in the
// material itself, and then outward through its groups and the materials that included
// it. Names and property keys are compared without regard to case (keys stored
// lower-cased).
//
// No lock: nodes are read by any thread while the project keeps its material; setters and
// the appearance cache are used from one thread at a time.

#include "Math/Color.h"
#include "Math/Vector3.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace Kv
{

class CMaterial
{
public:
    using TList = std::vector<std::shared_ptr<CMaterial>>;

    // Reads a Material, MaterialGroup, Profile or ThicknessOption element and its children;
    // includes are resolved against strFolder (ending in "/"). Elements nested deeper than
    // nMaxDepth (included files counted) are skipped after a line under "XML Profiles".
    static std::shared_ptr<CMaterial> poFromXml(QXmlStreamReader& oReader, CMaterial* poParent,
                                                const QString& strFolder);
    // Far deeper than any material tree: the reader and the walks over a tree recurse once
    // per level.
    static constexpr int nMaxDepth = 256;
    // Reads a material file (root Material, MaterialGroup or Include) through the asset
    // manager. The resolved path and the text go to the lists when given. Empty, after a
    // line under "XML Profiles", for a file that is missing, has another root, or is already
    // being read further up the same include chain (a file that includes itself).
    static std::shared_ptr<CMaterial> poLoadFile(const QString& strPath, CMaterial* poParent,
                                                 QStringList* pastrIncludedPaths,
                                                 QStringList* pastrIncludedTexts);
    // The node as one element with its profiles, thickness options and sub-materials.
    void WriteToXml(QXmlStreamWriter& oWriter) const;

    // Sets m_strName and reads it as a number into m_dValue and m_bHasValue.
    void SetName(const QString& strName);

    QString strGetProperty(const QString& strKey, const QString& strDefault, const QString& strProfile,
                           double dLayerThickness) const;
    // The default when the text is no finite number.
    double dGetProperty(const QString& strKey, double dDefault, const QString& strProfile,
                        double dLayerThickness) const;
    // Changes the value where a look-up with the same profile and thickness finds it (a
    // thickness option or profile that already has the key), else in the node itself.
    void SetProperty(const QString& strKey, const QString& strValue, const QString& strProfile,
                     double dLayerThickness);
    // "thickening" as a vector; (0.25, 0.5, 0.75) when empty or unreadable.
    TY3Vector<float> vecThickening(const QString& strProfile, double dLayerThickness) const;
    // The names of the profiles / thickness options in their sorted order, joined by ",".
    QString strPrintingProfiles() const;
    QString strLayerThicknesses() const;
    bool bHasPrintingProfile(const QString& strName) const;
    // The value of the nearest thickness option (the earlier on a tie); the thickness itself
    // without options.
    double dNearestLayerThickness(double dThickness) const;
    bool bOwnsProfile(const CMaterial* poNode) const;
    bool bOwnsThicknessOption(const CMaterial* poNode) const;
    // Brings m_clrColor (linear), m_fMetallic, m_fRoughness and m_fTransparency up to date.
    void GetAppearance();

    QString m_strName;
    double m_dValue = 0;
    bool m_bHasValue = false;
    QString m_strFullName;
    QUuid m_oGuid;
    std::map<QString, QString> m_oProperties;
    // The containing element, or the material whose Include brought this node in; it owns
    // this node through its lists.
    CMaterial* m_poParent = nullptr;
    TList m_apxSubMaterials;
    TList m_apxProfiles;
    TList m_apxThicknessOptions;
    QString m_strDefaultProfile = QStringLiteral("Default");
    TYColor<float> m_clrColor{0.5f, 0.5f, 0.5f, 1.0f};
    float m_fMetallic = 0;
    float m_fRoughness = 0.5f;
    float m_fTransparency = 0;
    bool m_bAppearanceValid = false;
    // Read from a MaterialGroup element: a material that gained sub-materials through an
    // include is written back as a Material, so that it reads back with its own profiles.
    bool m_bGroupElement = false;
};

} // namespace Kv
