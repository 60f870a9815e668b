/*
 * Opens a NIfTI label volume for an app and makes density fields from it. The label text is parsed
 * once, when the file object is made, and the file object then serves the later calls through its
 * handle: the property log, the original origin and voxel size, and the loading of a field.
 */
#include "Utilities/NiftiFile.h"

#include "FileIO/NiftiFile.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

std::vector<long long> Kv::FlatInterface::anLabelsFromApi(const char* szLabels)
{
    std::vector<long long> an;
    // Text that is no number still adds an entry: "3,,x,7" gives 3, 0, 7, so the stray "x" selects
    // label 0.
    for (const QString& str : astrListFromApi(szLabels))
        an.push_back(str.toLongLong(nullptr, 10));
    return an;
}

namespace NiftiFileBodies
{
namespace
{

// The handle stands for the reader object, not for a readable volume; bValid is asked only in
// oLoadIntoDensityField, after a load gave no field.
void* New(const char* szExport, const char* szPath, const char* szLabels)
{
    return pCallHandle(
        szExport,
        [&] { return std::make_shared<CNiftiFile>(strFromApi(szPath), anLabelsFromApi(szLabels)); });
}

void LogNiftiProperties(const char* szExport, void* hFile)
{
    CallOn<CNiftiFile>(szExport, hFile, [](CNiftiFile& o) { o.LogNiftiProperties(); });
}

// The fallback (0, 0, 0) is also a possible origin, so the value alone doesn't show that the call
// failed.
TY3Vector<float> vecGetOriginalOrigin(const char* szExport, void* hFile)
{
    return tCallOn<CNiftiFile>(szExport, hFile, TY3Vector<float>(0, 0, 0),
                               [](CNiftiFile& o) { return o.m_vecOriginalOrigin; });
}

TY3Vector<float> vecGetOriginalVoxelSize(const char* szExport, void* hFile)
{
    return tCallOn<CNiftiFile>(szExport, hFile, TY3Vector<float>(0, 0, 0),
                               [](CNiftiFile& o) { return o.m_vecOriginalVoxelSize; });
}

void* oLoadIntoDensityField(const char* szExport, void* hFile)
{
    return pCallHandleOn<CNiftiFile>(
        szExport, hFile,
        [&](CNiftiFile& o) -> std::shared_ptr<CDensityInstance>
        {
            std::shared_ptr<CDensityField> poField = o.poLoadIntoDensityField();
            // Two cases are told apart here: a valid file whose volume yields no field, and a file
            // that couldn't be read as a label volume.
            if (!poField)
            {
                // The reader reports what it found wrong when the file is opened; the app
                // asking now learns that there is no field.
                YSetError(o.bValid() ? QLatin1String(szExport) + QStringLiteral(": the volume gives no field")
                                     : QLatin1String(szExport) + QStringLiteral(": the file is no readable "
                                                                                "NIfTI label volume"));
                return {};
            }
            return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
        });
}

} // namespace
} // namespace NiftiFileBodies

#define KV_FLAT_LIST "Utilities/NiftiFileExports.inc"
#define KV_FLAT_BODIES NiftiFileBodies
#include "Utilities/FlatDefine.inc"
