/*
 * Compares the look-up tables for analysis types and result fields with literal copies, so that a
 * changed text, unit or order makes a test fail. The three field tables must share one set of
 * keys: each expected row is looked up in all three, and equal sizes then rule out extra entries.
 */
#include "Simulation/SimulationNames.h"

#include <gtest/gtest.h>

using namespace Kv::Simulation;
using quenta::io::AnalysisType;
using quenta::io::Field;

TEST(SimulationNames, AnalysisTypesInKeyOrder)
{
    const std::vector<std::pair<int, std::string>> aExpected{{-1, "invalid"},       {0, "linear_elastic"},
                                                             {1, "eigenvalue"},     {2, "magneto_static"},
                                                             {3, "thermal"},        {4, "electrical"}};
    std::vector<std::pair<int, std::string>> aActual;
    for (const auto& [eType, strName] : AnalysisTypeNames)
        aActual.emplace_back(int(eType), strName);
    // Comparing vectors checks the order of iteration as well as the content, with the key -1
    // first.
    EXPECT_EQ(aActual, aExpected);
    // A value without an entry gives an empty name. The size is checked afterwards, so a look-up
    // that added an entry would be seen.
    EXPECT_EQ(strAnalysisTypeName(AnalysisType(7)), "");
    EXPECT_EQ(AnalysisTypeNames.size(), 6u);
}

TEST(SimulationNames, FieldTablesEntryByEntry)
{
    struct SRow
    {
        int iField;
        const char* szName;
        std::vector<std::string> aComponents;
        const char* szUnit;
    };
    // A scalar has one component with an empty name, not an empty list, so component 0 can be
    // looked up for every field in the tables. The tensor order matters too: index 3 is "xy" and
    // index 5 is "xz".
    const std::vector<std::string> s{""}, v{"x", "y", "z"}, t{"xx", "yy", "zz", "xy", "yz", "xz"};
    const std::vector<SRow> aRows{
        {0, "Temperature", s, "[K]"},
        {1, "Heat flux", v, "[W/mm^2]"},
        {2, "Displacement", v, "[mm]"},
        {3, "Displacement magnitude", s, "[mm]"},
        {5, "Magnetic potential", v, "[V*s/mm]"},
        {6, "Strain", t, "[-]"},
        {7, "Stress", t, "[MPa]"},
        {8, "von Mises Stress", s, "[MPa]"},
        {10, "Magnetic field", v, "[A/mm]"},
        {11, "Electric potential", s, "[V]"},
        {13, "Current density", v, "[A/mm^2]"},
        {-1, "unknown field", s, ""},
    };
    for (const SRow& o : aRows)
    {
        // All rows run through the same checks, so the field number is added to a failure message
        // to tell them apart.
        SCOPED_TRACE(o.iField);
        const Field eField = Field(o.iField);
        // Stops here when the key is missing, because at() would throw.
        ASSERT_EQ(FieldDisplayNames.count(eField), 1u);
        EXPECT_EQ(FieldDisplayNames.at(eField), o.szName);
        EXPECT_EQ(FieldComponentNames.at(eField), o.aComponents);
        EXPECT_EQ(FieldUnits.at(eField), o.szUnit);
    }
    EXPECT_EQ(FieldDisplayNames.size(), aRows.size());
    EXPECT_EQ(FieldComponentNames.size(), aRows.size());
    EXPECT_EQ(FieldUnits.size(), aRows.size());
    // Magnetic flux, unprojected stress and electric field are not displayed; a look-up
    // inserts nothing.
    for (Field eField : {Field::MAGNETIC_FLUX, Field::UNPROJECTED_STRESS, Field::ELECTRIC_FIELD})
    {
        EXPECT_EQ(FieldDisplayNames.find(eField), FieldDisplayNames.end());
        EXPECT_EQ(FieldComponentNames.find(eField), FieldComponentNames.end());
        EXPECT_EQ(FieldUnits.find(eField), FieldUnits.end());
    }
    EXPECT_EQ(FieldDisplayNames.size(), aRows.size());
}
