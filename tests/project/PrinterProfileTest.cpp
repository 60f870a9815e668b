/*
 * Checks how a printer answers for its settings: keys match in any letter case, and a key the
 * printer lacks is sought in the family given to its constructor before the caller's default is
 * returned. The second test covers attributes that are parsed into typed members, and the default
 * volume to which a reset returns.
 */
#include "Project/PrinterProfile.h"

#include <gtest/gtest.h>

using Kv::CPrinter;
using Kv::CPrinterFamily;

TEST(PrinterProfile, PropertiesFallBackToTheFamily)
{
    auto poFamily = std::make_shared<CPrinterFamily>();
    poFamily->m_oProperties["speed"] = "20";
    poFamily->m_oProperties["fan"] = "yes";
    // The family is passed as a raw pointer while poFamily owns it. Declared first, poFamily is
    // destroyed after the printer.
    CPrinter oPrinter(poFamily.get());
    oPrinter.SetProperty("Speed", "35.5");
    EXPECT_EQ("35.5", oPrinter.strGetProperty("SPEED", "x"));
    EXPECT_EQ(35.5, oPrinter.dGetProperty("speed", 1));
    EXPECT_EQ("yes", oPrinter.strGetProperty("fan", "x"));
    EXPECT_EQ("x", oPrinter.strGetProperty("missing", "x"));
    // The family's "yes" is found but is no number, so the default answers.
    EXPECT_EQ(7.0, oPrinter.dGetProperty("fan", 7));

    for (auto [pszValue, bExpected] : {std::pair{"False", false}, std::pair{"0", false}, std::pair{"", false},
                                       std::pair{"no", true}, std::pair{"1", true}, std::pair{"yes", true}})
    {
        oPrinter.SetProperty("flag", pszValue);
        // The default is the opposite of the expected value, so falling back to it would fail.
        EXPECT_EQ(bExpected, oPrinter.bGetProperty("flag", !bExpected)) << pszValue;
    }
    EXPECT_TRUE(oPrinter.bGetProperty("absent", true));
    EXPECT_FALSE(oPrinter.bGetProperty("absent", false));
}

TEST(PrinterProfile, PrintVolumeAndOpticalResolution)
{
    CPrinter oPrinter;
    EXPECT_EQ(200.0f, oPrinter.m_vecPrintVolume.y);
    oPrinter.ApplyAttribute("printvolume", "100, 100, 50");
    EXPECT_EQ(50.0f, oPrinter.m_vecPrintVolume.z);
    oPrinter.ApplyAttribute("printVolume", "not a vector");
    EXPECT_EQ(100.0f, oPrinter.m_vecDefaultPrintVolume.x);

    oPrinter.ApplyAttribute("opticalResolution", " 1920 , 1080 ");
    EXPECT_EQ(1920, oPrinter.m_anOpticalResolution[0]);
    EXPECT_EQ(1080, oPrinter.m_anOpticalResolution[1]);
    oPrinter.ApplyAttribute("opticalResolution", "2560");
    // A single part changes neither number. With two parts, as below, one that is no number
    // becomes 0.
    EXPECT_EQ(1920, oPrinter.m_anOpticalResolution[0]);
    oPrinter.ApplyAttribute("OPTICALRESOLUTION", "x, 7");
    EXPECT_EQ(0, oPrinter.m_anOpticalResolution[0]);
    EXPECT_EQ(7, oPrinter.m_anOpticalResolution[1]);

    oPrinter.SetPrintVolume({10, -1, 5});
    // One negative component is enough to zero x, although x itself was 10.
    EXPECT_EQ(0.0f, oPrinter.m_vecPrintVolume.x);
    oPrinter.ResetPrintVolume();
    EXPECT_EQ(100.0f, oPrinter.m_vecPrintVolume.x);
    // Setting the property moves nothing.
    oPrinter.SetProperty("printVolume", "1,2,3");
    EXPECT_EQ(100.0f, oPrinter.m_vecPrintVolume.x);
}
