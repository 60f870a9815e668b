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

#define KV_FLAT_INFO(kind) KV_FLAT_INFO_(#kind, KV_FLAT_KIND(kind))
#define KV_FLAT_INFO_(name, tuple) KV_FLAT_INFO__(name, KV_FLAT_UNPACK tuple)
#define KV_FLAT_INFO__(name, ...) KV_FLAT_INFO___(name, __VA_ARGS__)
#define KV_FLAT_INFO___(name, ctype, cs, marshal, passing, wrapper)                                          \
    SKind                                                                                                    \
    {                                                                                                        \
        name, #ctype, cs, marshal, passing, wrapper                                                          \
    }
#define KV_FLAT_UNPACK(...) __VA_ARGS__
#define KV_FLAT_ARGUMENT(argument) KV_FLAT_ARGUMENT_ argument
#define KV_FLAT_ARGUMENT_(kind, name, ...)                                                                   \
    SArgument                                                                                                \
    {                                                                                                        \
#name, KV_FLAT_INFO(kind)                                                                            \
    }

inline const std::vector<SFamily>& aFamilies()
{
    static const std::vector<SFamily> a = []
    {
        std::vector<SFamily> aList;
#define KV_FLAT_FAMILY(family, style) aList.push_back({#family, #style, {}});
#define KV_FLAT_EXPORT(name, result, body, member, ...)                                                      \
    aList.back().aExports.push_back(                                                                         \
        {#name, KV_FLAT_INFO(result), #member, {KV_FLAT_FOR_EACH_LIST(KV_FLAT_ARGUMENT, __VA_ARGS__)}});
#include "FlatFamilies.inc"
#undef KV_FLAT_EXPORT
#undef KV_FLAT_FAMILY
        return aList;
    }();
    return a;
}

} // namespace Kv::FlatExports
