// Settings of materials by printing profile and layer thickness, and the other look-ups on
// loaded profile objects.

#include "Project/Material.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{

std::shared_ptr<CMaterial> poRead(const char* szXml)
{
    QXmlStreamReader oReader(QByteArray{szXml});
    EXPECT_TRUE(oReader.readNextStartElement());
    return CMaterial::poFromXml(oReader, nullptr, QString());
}

// The sRGB transfer function, written out once more.
float fLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : float(std::pow((c + 0.055) / 1.055, 2.4));
}

} // namespace

TEST(MaterialLookup, ThicknessOptionsProfilesAndTheMaterial)
{
    const auto po = poRead(R"(<Material name="Resin" speed="m" layerThickness="0.3" color="x">
                                <Profile name="Fast" speed="p" feed="pf"/>
                                <ThicknessOption layerThickness="0.2" speed="o2" layerThickness2="x"/>
                                <ThicknessOption layerThickness="0.1" speed="o1" feed="o1f"/>
                              </Material>)");
    struct SCase
    {
        const char* szKey;
        const char* szProfile;
        double dThickness;
        const char* szExpected;
    };
    const SCase aCases[] = {
        {"speed", "", 0.15, "o1"},     // the option at or below the thickness
        {"speed", "", 0.25, "o2"},     // the largest that applies
        {"speed", "", 0.05, "m"},      // none applies: the material's own
        {"SPEED", "fast", 0.05, "p"},  // the profile, name and key in any case
        {"speed", "Fast", 0.25, "o2"}, // options come before the profile
        {"feed", "", 0.25, "o1f"},     // an option without the key lets the smaller one answer
        {"feed", "Fast", 0.05, "pf"},
        {"feed", "", 0.05, "dflt"},          // nowhere: the default
        {"layerThickness", "", 0.25, "0.3"}, // never from an option (its name is its thickness)
    };
    for (const SCase& o : aCases)
        EXPECT_EQ(po->strGetProperty(o.szKey, "dflt", o.szProfile, o.dThickness), o.szExpected)
            << o.szKey << " " << o.szProfile << " " << o.dThickness;
    EXPECT_EQ(po->dGetProperty("layerThickness", 1, "", 0), 0.3);
    EXPECT_EQ(po->dGetProperty("color", 1, "", 0), 1.0);
    EXPECT_EQ(po->dGetProperty("absent", 2, "", 0), 2.0);
    EXPECT_EQ(po->strLayerThicknesses(), "0.1,0.2");
    EXPECT_EQ(po->strPrintingProfiles(), "Fast");
    EXPECT_TRUE(po->bHasPrintingProfile("FAST"));
    EXPECT_FALSE(po->bHasPrintingProfile("Default"));
    EXPECT_TRUE(po->bOwnsProfile(po->m_apxProfiles[0].get()));
    EXPECT_FALSE(po->bOwnsProfile(po->m_apxThicknessOptions[0].get()));
    EXPECT_TRUE(po->bOwnsThicknessOption(po->m_apxThicknessOptions[1].get()));
}

TEST(MaterialLookup, GroupsLendTheirSettingsButNotTheirProfiles)
{
    const auto poGroup = poRead(R"(<MaterialGroup name="Tough" density="1.2" speed="g">
                                     <Profile name="Fast" speed="group profile"/>
                                     <ThicknessOption layerThickness="0.1" speed="group option"/>
                                     <Material name="Red" fullName="Tough Red"/>
                                   </MaterialGroup>)");
    const auto poRed = poGroup->m_apxSubMaterials.at(0);
    EXPECT_EQ(poRed->strGetProperty("density", "", "", 0), "1.2");
    EXPECT_EQ(poRed->strGetProperty("speed", "", "Fast", 0.2), "g");
    EXPECT_EQ(poRed->m_strDefaultProfile, "Default");
    // A group with members gets no profile of its own.
    EXPECT_EQ(poGroup->strPrintingProfiles(), "Fast");

    // A setter changes the value where the same look-up finds it.
    poRed->SetProperty("Speed", "red", "", 0);
    EXPECT_EQ(poRed->m_oProperties.at("speed"), "red");
    EXPECT_EQ(poGroup->m_oProperties.at("speed"), "g");
    const auto po = poRead(R"(<Material name="M"><Profile name="Fast" speed="p"/>
                              <ThicknessOption layerThickness="0.1" feed="o"/></Material>)");
    po->SetProperty("speed", "p2", "fast", 0);
    EXPECT_EQ(po->m_apxProfiles[0]->m_oProperties.at("speed"), "p2");
    EXPECT_EQ(po->m_oProperties.count("speed"), 0u);
    po->SetProperty("feed", "o2", "", 0.1);
    EXPECT_EQ(po->m_apxThicknessOptions[0]->m_oProperties.at("feed"), "o2");
    po->SetProperty("feed", "m", "", 0.05); // the option does not apply: into the material
    EXPECT_EQ(po->m_oProperties.at("feed"), "m");
    po->SetProperty("New", "n", "Fast", 0.1); // no option or profile has it
    EXPECT_EQ(po->m_oProperties.at("new"), "n");
    EXPECT_EQ(po->m_apxProfiles[0]->m_oProperties.count("new"), 0u);
}

TEST(MaterialLookup, ThickeningAndNearestThickness)
{
    const auto po = poRead(R"(<Material name="M"><ThicknessOption layerThickness="0.75"/>
                              <ThicknessOption layerThickness="0.25"/></Material>)");
    EXPECT_EQ(po->vecThickening("", 0), TY3Vector<float>(0.25f, 0.5f, 0.75f));
    po->SetProperty("thickening", "no vector", "", 0);
    EXPECT_EQ(po->vecThickening("", 0), TY3Vector<float>(0.25f, 0.5f, 0.75f));
    po->SetProperty("thickening", "1, 2, 3", "", 0);
    EXPECT_EQ(po->vecThickening("", 0), TY3Vector<float>(1, 2, 3));

    EXPECT_EQ(po->dNearestLayerThickness(0.5), 0.25); // a tie: the earlier option
    EXPECT_EQ(po->dNearestLayerThickness(0.6), 0.75);
    EXPECT_EQ(po->dNearestLayerThickness(-3), 0.25);
    EXPECT_EQ(poRead("<Material name='x'/>")->dNearestLayerThickness(0.5), 0.5);
}

TEST(MaterialLookup, Appearance)
{
    const auto po = poRead(R"(<Material name="M" color="#80c0ff" metallic="0.75" roughness="x"/>)");
    po->GetAppearance();
    EXPECT_TRUE(po->m_bAppearanceValid);
    EXPECT_FLOAT_EQ(po->m_clrColor.r, fLinear(128 / 255.0f));
    EXPECT_FLOAT_EQ(po->m_clrColor.g, fLinear(192 / 255.0f));
    EXPECT_FLOAT_EQ(po->m_clrColor.b, 1.0f);
    EXPECT_FLOAT_EQ(po->m_clrColor.a, 1.0f);
    EXPECT_FLOAT_EQ(po->m_fMetallic, 0.75f);
    EXPECT_FLOAT_EQ(po->m_fRoughness, 0.5f); // not a number: kept
    // The cache holds until a setter marks it out of date.
    po->m_oProperties["metallic"] = "0.5";
    po->GetAppearance();
    EXPECT_FLOAT_EQ(po->m_fMetallic, 0.75f);
    po->SetProperty("color", "#0a0a0a00", "", 0);
    po->GetAppearance();
    EXPECT_FLOAT_EQ(po->m_fMetallic, 0.5f);
    EXPECT_FLOAT_EQ(po->m_clrColor.r, 10 / 255.0f / 12.92f); // below 0.04045: the linear branch
    EXPECT_FLOAT_EQ(po->m_clrColor.a, 0.0f);

    // A colour that does not parse is not converted.
    const auto poBad = poRead(R"(<Material name="M" color="not a colour" transparency="0.3"/>)");
    poBad->GetAppearance();
    EXPECT_FLOAT_EQ(poBad->m_clrColor.r, 0.5f);
    EXPECT_FLOAT_EQ(poBad->m_fTransparency, 0.3f);
}
