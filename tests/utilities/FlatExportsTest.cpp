// The flat interface's names: every export of the families built so far is found under its
// plain name in the loaded engine library, and the library's exported functions, the
// families' export lists and the C# binding's DllImports agree one to one.

#include "FlatExportTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The families whose handles "__Dispose" and "__bIsObject" serve, as listed for each.
const std::vector<const char*> aszDisposeFamilies = {"ActionProgress",
                                                     "Assembly",
                                                     "AssemblyParameter",
                                                     "AxisParameter",
                                                     "BooleanToggleParameter",
                                                     "Button",
                                                     "ByteArray",
                                                     "ComboBox",
                                                     "DensityField",
                                                     "DensityParameter",
                                                     "DensityProperties",
                                                     "DensitySlice",
                                                     "DensitySurface",
                                                     "EditBox",
                                                     "ElasticSupport",
                                                     "FileParameter",
                                                     "FloatEditBoxParameter",
                                                     "FloatReturnParameter",
                                                     "FloatSliderParameter",
                                                     "FloatVector3Parameter",
                                                     "Font",
                                                     "Geometry",
                                                     "GeometryParameter",
                                                     "Image",
                                                     "ImageSet",
                                                     "ImageWidget",
                                                     "ImplicitPattern",
                                                     "ImplicitPatternAccurate",
                                                     "InfoTooltip",
                                                     "IntEditBoxParameter",
                                                     "IntReturnParameter",
                                                     "IntSliderParameter",
                                                     "IntVector3Parameter",
                                                     "KinematicPoint",
                                                     "KinematicPointSolution",
                                                     "Label",
                                                     "Lattice",
                                                     "LatticeParameter",
                                                     "MapParameter",
                                                     "Material",
                                                     "MeshData",
                                                     "NiftiFile",
                                                     "NitscheMethod",
                                                     "NodeSystem",
                                                     "Operand",
                                                     "OperandParameter",
                                                     "OrientedPointCloud",
                                                     "OrientedPointCloudParameter",
                                                     "Panel",
                                                     "ParametricSampler",
                                                     "PenaltyMethod",
                                                     "Polygon",
                                                     "Printer",
                                                     "ProgressBar",
                                                     "ProjectDisplay",
                                                     "ShaperInstance",
                                                     "ShaperParameter",
                                                     "SignedAxisParameter",
                                                     "SimulationBoundaryCondition",
                                                     "SimulationCoordinateSystem",
                                                     "SimulationCoupling",
                                                     "SimulationDiscretization",
                                                     "SimulationDomain",
                                                     "SimulationMaterial",
                                                     "SimulationModel",
                                                     "SimulationMultiphysicsModel",
                                                     "SimulationSolution",
                                                     "SimulationSolver",
                                                     "SimulationSourceTerm",
                                                     "Slider",
                                                     "Solid",
                                                     "StringEditBoxParameter",
                                                     "StringReturnParameter",
                                                     "SurfacePoint",
                                                     "TextBox",
                                                     "Toggle",
                                                     "TriangleInfo",
                                                     "UIElement",
                                                     "UVMap",
                                                     "VectorReturnParameter",
                                                     "VoxelSize",
                                                     "ZippedFormat"};

// Fewer families than above: Assembly and Button, for example, have a "__Dispose" name but no
// "__bIsObject". Both lists feed the comparison with the library's symbols, which fails on a
// missing name as well as on a surplus one, so a change of the exports has to be repeated here and
// in the sizes asserted below.
const std::vector<const char*> aszIsObjectFamilies = {"ActionProgress",
                                                      "ByteArray",
                                                      "DensityProperties",
                                                      "DensitySlice",
                                                      "DensitySurface",
                                                      "ElasticSupport",
                                                      "Font",
                                                      "Image",
                                                      "ImageSet",
                                                      "ImageWidget",
                                                      "ImplicitPattern",
                                                      "ImplicitPatternAccurate",
                                                      "KinematicPoint",
                                                      "KinematicPointSolution",
                                                      "Material",
                                                      "MeshData",
                                                      "NiftiFile",
                                                      "NitscheMethod",
                                                      "NodeSystem",
                                                      "Operand",
                                                      "ParametricSampler",
                                                      "PenaltyMethod",
                                                      "Polygon",
                                                      "Printer",
                                                      "ProjectDisplay",
                                                      "ShaperInstance",
                                                      "ShaperParameter",
                                                      "SimulationBoundaryCondition",
                                                      "SimulationCoordinateSystem",
                                                      "SimulationCoupling",
                                                      "SimulationDiscretization",
                                                      "SimulationDomain",
                                                      "SimulationMaterial",
                                                      "SimulationModel",
                                                      "SimulationMultiphysicsModel",
                                                      "SimulationSolution",
                                                      "SimulationSolver",
                                                      "SimulationSourceTerm",
                                                      "Solid",
                                                      "SurfacePoint",
                                                      "TriangleInfo",
                                                      "UIElement",
                                                      "VoxelSize",
                                                      "ZippedFormat"};

// The library's exported functions, as its dynamic symbol table lists them.
std::set<std::string> setExportedFunctions()
{
    std::set<std::string> set;
    // The quotes keep a library path with blanks together in the shell. --defined-only leaves out
    // the symbols that the library merely imports.
    const std::string strCommand = std::string("nm -D --defined-only '") + PLEXA_ENGINE_LIBRARY + "'";
    FILE* pPipe = popen(strCommand.c_str(), "r");
    // A failure gives the empty set, as does a command that prints nothing. The caller has to
    // check for that, or every expected name would be reported as not exported.
    if (!pPipe)
        return set;
    char szLine[4096];
    while (fgets(szLine, sizeof szLine, pPipe))
    {
        std::istringstream is(szLine);
        // A line such as "0000000000012340 T Image__Dispose" falls into address, type and name. T
        // and W are global and weak functions, so variables drop out here, and names starting with
        // "_Z" are mangled C++ names, which leaves the plain C functions.
        std::string strAddress, strType, strName;
        if (is >> strAddress >> strType >> strName && (strType == "T" || strType == "W") &&
            strName.rfind("_Z", 0) != 0)
            set.insert(strName);
    }
    pclose(pPipe);
    return set;
}

// One DllImport of the C# binding.
struct SImport
{
    // The pair strMethod and strEntry tells a direct binding from an alias: they are equal when
    // the C# method carries the export's own name.
    std::string strFile, strMethod, strEntry; // the entry: EntryPoint, else the method's name
    bool bGenerated = false;  // in the generated part of the binding
    std::string strReturnMarshal;
    // One entry per parameter, the empty ones included, so the size is the argument count and the
    // index matches that of the export's aArguments.
    std::vector<std::string> astrParameterMarshal; // per parameter: its UnmanagedType, "" none
};

// Splits a C# parameter list at its top-level commas only. "[In, Out] int[] a, Dictionary<int,
// int> b" gives two pieces, because the commas inside the brackets are met at depth 1. The pieces
// keep their attributes, which strMarshalOf then reads, and their surrounding blanks.
std::vector<std::string> astrSplitParameters(const std::string& strList)
{
    std::vector<std::string> astr;
    std::string strCurrent;
    int nDepth = 0;
    for (char c : strList)
    {
        // The three kinds of bracket share one counter, which is enough for balanced text; which
        // kind closes which is not checked.
        if (c == '(' || c == '[' || c == '<')
            nDepth++;
        if (c == ')' || c == ']' || c == '>')
            nDepth--;
        if (c == ',' && nDepth == 0)
        {
            // A piece is stored at a comma even when it is blank, so the number of pieces follows
            // the number of separators.
            astr.push_back(strCurrent);
            strCurrent.clear();
        }
        else
            strCurrent += c;
    }
    // The last parameter has no comma after it and is added here. A list of nothing but white
    // space adds none, so "()" counts as zero parameters and not as one.
    if (strCurrent.find_first_not_of(" \t\n") != std::string::npos)
        astr.push_back(strCurrent);
    return astr;
}

// Gives the bare name of the first MarshalAs in the text, with or without the enum's prefix:
// "[MarshalAs(UnmanagedType.U1)] bool b" gives "U1". The closing parenthesis must follow the name
// directly, so an attribute with further settings gives "", the same as no attribute.
std::string strMarshalOf(const std::string& strAttributes)
{
    static const std::regex re(R"re(MarshalAs\((?:UnmanagedType\.)?(\w+)\))re");
    std::smatch m;
    return std::regex_search(strAttributes, m, re) ? m[1].str() : "";
}

// Finds the imports by pattern, not by parsing C#. The file is read as one string because a
// declaration may run over several lines. A file that cannot be opened gives no imports; for the
// generated file this shows up later as a count of 0 for each listed export.
std::vector<SImport> aImportsOf(const std::filesystem::path& pathFile, bool bGenerated)
{
    std::ifstream oFile(pathFile);
    std::stringstream ss;
    ss << oFile.rdbuf();
    const std::string strText = ss.str();
    // The groups are: 1 the EntryPoint if given, 2 the attributes between DllImport and the
    // declaration, 3 the method's name, 4 the parameters, with one level of nested parentheses as
    // MarshalAs needs. A declaration written otherwise, with another DllImport option or not
    // "internal static extern", is not matched, and so none of the checks see it.
    static const std::regex re(
        R"re(\[DllImport\("PlexaEngine"(?:\s*,\s*EntryPoint\s*=\s*"(\w+)")?\)\]\s*((?:\[[^\]]*\]\s*)*))re"
        R"re(internal\s+static\s+extern\s+[\w\[\]]+\s+(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*;)re");
    std::vector<SImport> a;
    for (std::sregex_iterator it(strText.begin(), strText.end(), re), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        SImport o;
        o.strFile = pathFile.filename().string();
        o.bGenerated = bGenerated;
        o.strMethod = m[3].str();
        // Without an EntryPoint the runtime looks the function up by the method's name, so that
        // name is the entry.
        o.strEntry = m[1].matched ? m[1].str() : o.strMethod;
        // Group 2 ends before the return type, so a MarshalAs found there is that of a "[return:
        // ...]" attribute; those of the parameters are in group 4.
        o.strReturnMarshal = strMarshalOf(m[2].str());
        for (const std::string& strParameter : astrSplitParameters(m[4].str()))
            o.astrParameterMarshal.push_back(strMarshalOf(strParameter));
        a.push_back(o);
    }
    return a;
}

// Joins the generated file's imports, marked as such, with those of the .cs files directly in
// bindings/csharp; subfolders are not searched. The mark matters to the one-to-one check, which
// counts generated imports only. A missing folder throws, which fails the test.
std::vector<SImport> aBindingImports()
{
    std::vector<SImport> a = aImportsOf(PLEXA_FLAT_BINDING_FILE, true);
    for (const auto& oEntry :
         std::filesystem::directory_iterator(std::filesystem::path(PLEXA_SOURCE_DIR) / "bindings/csharp"))
        if (oEntry.path().extension() == ".cs")
            for (const SImport& o : aImportsOf(oEntry.path(), false))
                a.push_back(o);
    return a;
}

// Holds a handle to the engine library for the tests that look names up. RTLD_NOLOAD never loads
// anything: if the library is not in the process yet, the handle stays null, and SetUp does not
// report it, so each test has to assert it first.
class FlatExports : public ::testing::Test
{
protected:
    // What the .NET runtime does for DllImport("PlexaEngine") in the engine process: opens
    // the library by name, which gives the one already loaded.
    void SetUp() override { m_pLibrary = dlopen("libPlexaEngine.so", RTLD_NOW | RTLD_NOLOAD); }
    void TearDown() override
    {
        // dlopen raises the library's reference count even with RTLD_NOLOAD, so a handle that was
        // obtained has to be closed again. The library stays loaded for whoever loaded it first.
        if (m_pLibrary)
            dlclose(m_pLibrary);
    }
    void* m_pLibrary = nullptr;
};

} // namespace

TEST_F(FlatExports, EveryExportOfTheBuiltFamiliesHasItsPlainName)
{
    // This has to stop the test, not just report: on Linux a null handle is RTLD_DEFAULT, and
    // dlsym would then search the whole process and could find a name outside the engine library.
    ASSERT_NE(m_pLibrary, nullptr) << dlerror();
    for (const Kv::FlatExports::SFamily& oFamily : Kv::FlatExports::aFamilies())
        for (const Kv::FlatExports::SExport& oExport : oFamily.aExports)
            EXPECT_NE(dlsym(m_pLibrary, oExport.strName.c_str()), nullptr)
                << oFamily.strName << ": " << oExport.strName;
}

TEST_F(FlatExports, DisposeAndIsObjectUnderEveryFamilyNameWithOneBody)
{
    ASSERT_NE(m_pLibrary, nullptr) << dlerror();
    // The sizes are fixed so that an entry lost from or added to a list by accident is noticed
    // here, rather than quietly changing what the loops below cover.
    ASSERT_EQ(aszDisposeFamilies.size(), 82u);
    ASSERT_EQ(aszIsObjectFamilies.size(), 44u);
    // Collects the addresses, not the names: when all names of a kind stand for one function, the
    // set ends with a single element.
    std::set<void*> setDispose, setIsObject;
    for (const char* szFamily : aszDisposeFamilies)
    {
        void* p = dlsym(m_pLibrary, (std::string(szFamily) + "__Dispose").c_str());
        EXPECT_NE(p, nullptr) << szFamily << "__Dispose";
        // A name that is not found inserts a null pointer. Beside the real address this makes the
        // set's size 2, so the size check below fails along with the check of the name.
        setDispose.insert(p);
    }
    for (const char* szFamily : aszIsObjectFamilies)
    {
        void* p = dlsym(m_pLibrary, (std::string(szFamily) + "__bIsObject").c_str());
        EXPECT_NE(p, nullptr) << szFamily << "__bIsObject";
        setIsObject.insert(p);
    }
    // All 82 names must resolve to one address, and the 44 below to another set of one. That the
    // two functions differ from each other is not checked.
    EXPECT_EQ(setDispose.size(), 1u);
    EXPECT_EQ(setIsObject.size(), 1u);
    // The switch apps' wrappers read, exported as a variable.
    EXPECT_NE(dlsym(m_pLibrary, "_ZN2Kv23g_bAPIExceptionsEnabledE"), nullptr);
}

// Compares three sources: the symbols read from the library file, the families' lists and the C#
// text. First the names of library and lists are matched in both directions, then each import is
// held against its listed export, and last the imports of each export are counted. The
// expectations do not stop the test, so one run shows every disagreement.
TEST(FlatExportLists, LibraryListsAndBindingAgreeOneToOne)
{
    const std::set<std::string> setLibrary = setExportedFunctions();
    // An empty set means that nm could not be run or found nothing; stopping here avoids one
    // failure for every expected name.
    ASSERT_FALSE(setLibrary.empty()) << "nm -D found no functions in " << PLEXA_ENGINE_LIBRARY;

    // The library exports exactly the listed functions and the handle names, no other plain C
    // function; a name is listed once.
    std::map<std::string, const Kv::FlatExports::SExport*> mapListed;
    // Holds the listed names and the handle names, while mapListed holds the listed ones only. The
    // difference decides below which imports have their arguments checked.
    std::set<std::string> setExpected;
    for (const Kv::FlatExports::SFamily& oFamily : Kv::FlatExports::aFamilies())
        for (const Kv::FlatExports::SExport& oExport : oFamily.aExports)
        {
            // emplace leaves an existing entry alone and returns false, which is how a second
            // listing shows up; the set below would swallow it. The map keeps pointers into the
            // table of aFamilies(), so that table has to outlive this loop.
            EXPECT_TRUE(mapListed.emplace(oExport.strName, &oExport).second)
                << "listed twice: " << oExport.strName;
            setExpected.insert(oExport.strName);
        }
    for (const char* szFamily : aszDisposeFamilies)
        setExpected.insert(std::string(szFamily) + "__Dispose");
    for (const char* szFamily : aszIsObjectFamilies)
        setExpected.insert(std::string(szFamily) + "__bIsObject");
    // The two loops cover one direction each: this one finds functions that the library exports
    // beyond the lists, the next one finds names that the lists promise and the library lacks.
    for (const std::string& strName : setLibrary)
        EXPECT_TRUE(setExpected.count(strName)) << "exported, but not listed: " << strName;
    for (const std::string& strName : setExpected)
        EXPECT_TRUE(setLibrary.count(strName)) << "not exported: " << strName;

    // Every listed export has one generated DllImport under its own name, with its arguments
    // and their marshalling; every other DllImport names an exported function, with the listed
    // count of arguments when it is listed.
    std::map<std::string, int> mapOwnImports;
    for (const SImport& oImport : aBindingImports())
    {
        // Applies to every import, handwritten ones and handle names included, since a wrong entry
        // would otherwise fail only when the method is first called.
        EXPECT_TRUE(setLibrary.count(oImport.strEntry))
            << oImport.strFile << ": " << oImport.strMethod << " binds " << oImport.strEntry
            << ", which is not exported";
        const auto it = mapListed.find(oImport.strEntry);
        // The names added from the two handle lists have no SExport to compare with, so for these
        // the existence check above is all.
        if (it == mapListed.end())
            continue;
        const Kv::FlatExports::SExport& oExport = *it->second;
        // Checked before generated and handwritten imports part ways: a handwritten view may
        // marshal its arguments differently, but must have the same number of them.
        EXPECT_EQ(oImport.astrParameterMarshal.size(), oExport.aArguments.size())
            << oImport.strFile << ": " << oImport.strMethod;
        // The generated one; others (by EntryPoint or as an overload written by hand) are
        // further views of the same export, with its arguments.
        if (oImport.strMethod != oImport.strEntry || !oImport.bGenerated)
            continue;
        // Only an import that is generated and bears the export's own name gets here, so an alias
        // by EntryPoint can neither stand in for it nor be counted as a second one.
        mapOwnImports[oExport.strName]++;
        EXPECT_EQ(oImport.strReturnMarshal, oExport.oResult.strMarshal) << oExport.strName << ": the result";
        // Bounded by both sizes, because a differing count was only reported above and did not end
        // the test; the arguments that both sides have are still compared.
        for (size_t i = 0; i < oImport.astrParameterMarshal.size() && i < oExport.aArguments.size(); i++)
            EXPECT_EQ(oImport.astrParameterMarshal[i], oExport.aArguments[i].oKind.strMarshal)
                << oExport.strName << ": " << oExport.aArguments[i].strName;
    }
    // Indexing the map creates a 0 for a name never counted, so a missing import fails as 0 and a
    // duplicate as 2.
    for (const auto& [strName, poExport] : mapListed)
        EXPECT_EQ(mapOwnImports[strName], 1) << "DllImports of " << strName << " under its own name";
}

// Checks the export table against itself, without library or binding: the C type, C# type and
// marshalling of every kind in use have to fit together. The test above then compares the table's
// marshalling with the binding.
TEST(FlatExportLists, KindsCrossAsTheBindingDeclaresThem)
{
    // Booleans cross as one byte, texts as UTF-8 (a char pointer may also be raw bytes, an
    // IntPtr), nothing else with a marshalling of its own.
    for (const Kv::FlatExports::SFamily& oFamily : Kv::FlatExports::aFamilies())
        for (const Kv::FlatExports::SExport& oExport : oFamily.aExports)
        {
            // The result is checked by the same rules as the arguments, so it simply goes first in
            // the list.
            std::vector<Kv::FlatExports::SKind> aoKinds = {oExport.oResult};
            for (const Kv::FlatExports::SArgument& oArgument : oExport.aArguments)
                aoKinds.push_back(oArgument.oKind);
            for (const Kv::FlatExports::SKind& oKind : aoKinds)
            {
                const bool bBool = oKind.strCType == "bool" || oKind.strCType == "bool*";
                const bool bChars = oKind.strCType == "const char*" || oKind.strCType == "char*";
                const bool bText = oKind.strCsType == "string";
                // Holds in both directions: a C bool must be a C# bool, and a C# bool must come
                // from a C bool or a pointer to one.
                EXPECT_EQ(bBool, oKind.strCsType == "bool") << oExport.strName << ": kind " << oKind.strName;
                // An implication, not an equality: a C# string needs a char pointer, but a char
                // pointer need not be a string. The next check limits the other case to IntPtr.
                EXPECT_TRUE(!bText || bChars) << oExport.strName << ": kind " << oKind.strName;
                EXPECT_TRUE(!bChars || bText || oKind.strCsType == "IntPtr")
                    << oExport.strName << ": kind " << oKind.strName;
                // For example "bool" needs "U1", "const char*" as string needs "LPUTF8Str", and
                // "const char*" as IntPtr or an int needs "". Without U1 .NET would pass a bool as
                // a four-byte value, which does not match the one byte on the C++ side.
                EXPECT_EQ(oKind.strMarshal, bBool ? "U1" : bText ? "LPUTF8Str" : "")
                    << oExport.strName << ": kind " << oKind.strName;
            }
        }
}
