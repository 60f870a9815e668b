// Writes the generated part of the C# binding from the family lists: for each family a
// partial wrapper class with the plain members and, nested in it, the DllImports of every
// export under its own name. Usage: PlexaFlatBindingGenerator <output .cs file>

#include "FlatExportTable.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace Kv::FlatExports;

namespace
{

// Makes a list's argument name usable in C#: a keyword gets the verbatim prefix, so "out" becomes
// "@out". Import arguments are matched by position, so the spelling does not affect the native
// call.
std::string strCsName(const std::string& strName)
{
    static const std::set<std::string> setKeywords = {
        "base",    "bool",  "byte",   "char", "checked", "class", "const",  "default",  "double", "event",
        "fixed",   "float", "in",     "int",  "lock",    "long",  "object", "operator", "out",    "params",
        "ref",     "short", "string", "this", "uint",    "ulong", "object", "ushort",   "var",    "delegate",
        "decimal", "is",    "as",     "new",  "null",    "true",  "false",  "void",     "with",   "value"};
    return setKeywords.count(strName) ? "@" + strName : strName;
}

// A kind without a marshal type yields an empty string. On a result the "return:" target is
// needed, because a plain attribute above the method would apply to the method itself.
std::string strAttribute(const SKind& oKind, bool bReturn)
{
    if (oKind.strMarshal.empty())
        return "";
    return std::string(bReturn ? "[return: " : "[") + "MarshalAs(UnmanagedType." + oKind.strMarshal + ")]";
}

// The DllImport of one export.
std::string strImport(const SExport& oExport)
{
    std::ostringstream os;
    os << "            [DllImport(\"PlexaEngine\")]\n";
    if (!oExport.oResult.strMarshal.empty())
        os << "            " << strAttribute(oExport.oResult, true) << "\n";
    // No EntryPoint is given, so the runtime looks the export up by this method name; it must stay
    // equal to the exported one.
    os << "            internal static extern " << oExport.oResult.strCsType << " " << oExport.strName << "(";
    for (size_t i = 0; i < oExport.aArguments.size(); i++)
    {
        const SArgument& oArgument = oExport.aArguments[i];
        const SKind& oKind = oArgument.oKind;
        if (i)
            os << ", ";
        if (!oKind.strMarshal.empty())
            os << strAttribute(oKind, false) << " ";
        if (!oKind.strPassing.empty())
            os << oKind.strPassing << " ";
        os << oKind.strCsType << " " << strCsName(oArgument.strName);
    }
    os << ");\n";
    return os.str();
}

// Instance and Derived families wrap handles.
bool bOfHandles(const SFamily& oFamily)
{
    return oFamily.strStyle == "Instance" || oFamily.strStyle == "Derived";
}

// The wrapper column is a class name unless it is empty (use the C# type as it is), "-" (no plain
// form) or starts with "@" (the own handle).
bool bIsClass(const std::string& strWrapper)
{
    return !strWrapper.empty() && strWrapper[0] != '@' && strWrapper != "-";
}

// The wrapper member of one export.
std::string strMember(const SFamily& oFamily, const SExport& oExport)
{
    // Ends the whole run: main catches the exception and returns before it opens the output file.
    const auto fail = [&](const std::string& strWhy)
    { throw std::runtime_error(oExport.strName + ": " + strWhy + " (write the member by hand: \"_\")"); };
    bool bInstance = false;
    std::ostringstream osParameters, osCall;
    osCall << "Flat." << oExport.strName << "(";
    // Tracked apart from i because the own handle appears in the call but not among the
    // parameters: a handle and a uint x give the parameters "uint x" and the call arguments
    // "pHandle, x".
    bool bFirstParameter = true;
    for (size_t i = 0; i < oExport.aArguments.size(); i++)
    {
        const SArgument& oArgument = oExport.aArguments[i];
        const SKind& oKind = oArgument.oKind;
        const std::string strName = strCsName(oArgument.strName);
        if (i)
            osCall << ", ";
        if (oKind.strWrapper == "-")
            fail("argument " + oArgument.strName + " has no plain member form");
        if (oKind.strWrapper == "@self")
        {
            // A static class has no pHandle to pass, so "@self" is refused outside Instance and
            // Derived families.
            if (i != 0 || !bOfHandles(oFamily))
                fail("the own handle must come first, in a family of handles");
            bInstance = true;
            osCall << "pHandle";
            continue;
        }
        if (!bFirstParameter)
            osParameters << ", ";
        bFirstParameter = false;
        if (bIsClass(oKind.strWrapper))
        {
            osParameters << oKind.strWrapper << " " << strName;
            // A null wrapper object is passed on as a zero handle instead of throwing in C#.
            osCall << strName << "?.pHandle ?? IntPtr.Zero";
            continue;
        }
        // Taken by value even when the export wants ref or out, since a C# lambda cannot capture
        // such a parameter. What the export writes there stays in the member's own copy.
        osParameters << oKind.strCsType << " " << strName;
        if (!oKind.strPassing.empty())
            osCall << oKind.strPassing << " ";
        osCall << strName;
    }
    osCall << ")";

    const SKind& oResult = oExport.oResult;
    if (oResult.strWrapper == "-" || oResult.strWrapper == "@self")
        fail("the result has no plain member form");
    std::ostringstream os;
    os << "        ";
    // A member named like its family becomes a constructor, which hands the new handle to the base
    // class; the base class therefore needs a constructor that takes one.
    if (oExport.strMember == oFamily.strName)
    {
        if (oResult.strCsType != "IntPtr")
            fail("a constructor yields a handle");
        os << "public " << oFamily.strName << "(" << osParameters.str() << ") : base(API.CallHandle(() => "
           << osCall.str() << ")) { }\n";
        return os.str();
    }
    const bool bDirect = oFamily.strStyle == "Direct";
    const std::string strType = bIsClass(oResult.strWrapper) ? oResult.strWrapper : oResult.strCsType;
    // Without an own handle among the arguments the member is static, also in a family of handles.
    os << "public " << (bInstance ? "" : "static ") << strType << " " << oExport.strMember << "("
       << osParameters.str() << ") => ";
    // The class test comes first, so a handle result goes through API.CallHandle and into a new
    // wrapper even in a Direct family. Direct drops API.Call only for the other results.
    if (bIsClass(oResult.strWrapper))
        os << "new " << oResult.strWrapper << "(API.CallHandle(() => " << osCall.str() << "));\n";
    else if (bDirect)
        os << osCall.str() << ";\n";
    else
        os << "API.Call(() => " << osCall.str() << ");\n";
    return os.str();
}

// The class is partial, so members written by hand can join the generated ones. An export whose
// member is "_" gets no wrapper here but still gets its import below, where such members can call
// it.
std::string strFamily(const SFamily& oFamily)
{
    std::ostringstream os;
    // C# allows no instance members in a static class, which suits families that wrap no handle.
    const bool bStatic = !bOfHandles(oFamily);
    os << "    public " << (bStatic ? "static " : "") << "partial class " << oFamily.strName << "\n    {\n";
    for (const SExport& oExport : oFamily.aExports)
        if (oExport.strMember != "_")
            os << strMember(oFamily, oExport);
    // A derived class's declarations hide those of its base class.
    os << "\n        internal " << (oFamily.strStyle == "Derived" ? "new " : "")
       << "static partial class Flat\n        {\n";
    for (const SExport& oExport : oFamily.aExports)
        os << strImport(oExport);
    os << "        }\n    }\n";
    return os.str();
}

} // namespace

// Builds the whole text in memory, then writes it beside the target and renames it, so a bad list
// or a failed write leaves the previous output in place. Returns 2 for wrong usage and 1 for a
// failure.
int main(int nArguments, char** aszArguments)
{
    if (nArguments != 2)
    {
        std::fprintf(stderr, "usage: %s <output .cs file>\n", aszArguments[0]);
        return 2;
    }
    std::ostringstream os;
    os << "// Generated by the build from the engine's export lists (<Family>Exports.inc beside each\n"
          "// family's sources); edit the lists, not this file.\n\n"
          "using System;\nusing System.Numerics;\nusing System.Runtime.InteropServices;\n\n"
          "namespace Kv\n{\n";
    try
    {
        bool bFirst = true;
        for (const SFamily& oFamily : aFamilies())
        {
            if (!bFirst)
                os << "\n";
            bFirst = false;
            os << strFamily(oFamily);
        }
    }
    catch (const std::exception& oError)
    {
        std::fprintf(stderr, "%s\n", oError.what());
        return 1;
    }
    os << "}\n";

    const std::string strText = os.str();
    // The temporary name only appends to the target path, which keeps both in one directory and
    // the rename within one file system.
    const std::string strTemporary = std::string(aszArguments[1]) + ".new";
    {
        // Binary mode keeps the line ends as "\n" on each platform. The enclosing block closes the
        // stream before the rename.
        std::ofstream oFile(strTemporary, std::ios::binary | std::ios::trunc);
        oFile << strText;
        // One test covers it all: a failed open or write leaves the stream's fail state set, and
        // flush does not clear it.
        if (!oFile.flush())
        {
            std::fprintf(stderr, "cannot write %s\n", strTemporary.c_str());
            return 1;
        }
    }
    if (std::rename(strTemporary.c_str(), aszArguments[1]) != 0)
    {
        std::fprintf(stderr, "cannot replace %s\n", aszArguments[1]);
        return 1;
    }
    return 0;
}
