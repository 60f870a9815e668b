#pragma once

// Every family list of the flat interface as data: what the C# binding is generated from and
// what the exports test checks the library and the binding against. The build writes
// FlatFamilies.inc, which includes each "<Family>Exports.inc" of the sources.

#include "Utilities/FlatExportList.h"

#include <string>
#include <vector>

namespace Kv::FlatExports
{

struct SKind
{
    std::string strName;    // the kind's name in the lists ("U32")
    std::string strCType;   // "uint32_t"
    std::string strCsType;  // "uint"
    std::string strMarshal; // UnmanagedType of MarshalAs, "" none
    std::string strPassing; // "ref", "out" or ""
    std::string strWrapper; // the wrapper member's type when it differs: a class, "@self", "-"
};

struct SArgument
{
    std::string strName;
    SKind oKind;
};

struct SExport
{
    std::string strName;
    SKind oResult;
    std::string strMember; // "_": none
    std::vector<SArgument> aArguments;
};

struct SFamily
{
    std::string strName;
    std::string strStyle; // Instance, Static or Direct
    std::vector<SExport> aExports;
};

// The lists as constant rows (a row per family, then a row per export), made into the
// structures above once.
struct SKindRow
{
    const char *szName, *szCType, *szCsType, *szMarshal, *szPassing, *szWrapper;
};
struct SArgumentRow
{
    const char* szName;
    SKindRow oKind;
};
struct SRow
{
    const char* szFamily; // a family's row: its name and style, nothing else
    const char* szStyle;
    const char* szName;
    SKindRow oResult;
    const char* szMember;
    SArgumentRow aArguments[16];
};

#define KV_FLAT_INFO(kind) KV_FLAT_INFO_(#kind, KV_FLAT_KIND(kind))
#define KV_FLAT_INFO_(name, tuple) KV_FLAT_INFO__(name, KV_FLAT_UNPACK tuple)
#define KV_FLAT_INFO__(name, ...) KV_FLAT_INFO___(name, __VA_ARGS__)
#define KV_FLAT_INFO___(name, ctype, cs, marshal, passing, wrapper)                                          \
    {                                                                                                        \
        name, #ctype, cs, marshal, passing, wrapper                                                          \
    }
#define KV_FLAT_UNPACK(...) __VA_ARGS__
#define KV_FLAT_ARGUMENT(argument) KV_FLAT_ARGUMENT_ argument
#define KV_FLAT_ARGUMENT_(kind, name, ...)                                                                   \
    {                                                                                                        \
#name, KV_FLAT_INFO(kind)                                                                            \
    }

inline const std::vector<SFamily>& aFamilies()
{
    static const SRow aRows[] = {
#define KV_FLAT_FAMILY(family, style) {#family, #style, nullptr, {}, nullptr, {}},
#define KV_FLAT_EXPORT(name, result, body, member, ...)                                                      \
    {nullptr, nullptr,                                                                                       \
     #name,   KV_FLAT_INFO(result),                                                                          \
     #member, {KV_FLAT_FOR_EACH_LIST(KV_FLAT_ARGUMENT, __VA_ARGS__)}},
#include "FlatFamilies.inc"
#undef KV_FLAT_EXPORT
#undef KV_FLAT_FAMILY
    };
    static const std::vector<SFamily> a = []
    {
        const auto oKind = [](const SKindRow& o)
        { return SKind{o.szName, o.szCType, o.szCsType, o.szMarshal, o.szPassing, o.szWrapper}; };
        std::vector<SFamily> aList;
        for (const SRow& oRow : aRows)
        {
            if (oRow.szFamily)
            {
                aList.push_back({oRow.szFamily, oRow.szStyle, {}});
                continue;
            }
            SExport oExport{oRow.szName, oKind(oRow.oResult), oRow.szMember, {}};
            for (const SArgumentRow& oArgument : oRow.aArguments)
                if (oArgument.szName)
                    oExport.aArguments.push_back({oArgument.szName, oKind(oArgument.oKind)});
            aList.back().aExports.push_back(oExport);
        }
        return aList;
    }();
    return a;
}

} // namespace Kv::FlatExports
