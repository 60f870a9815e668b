/*
 * Reads a 3MF file into one assembly and hands it to the recipe as an assembly instance. The run
 * resolves the path and reads the file; an exception and an empty result both become a set error
 * and a false return, so ImportShaper::Finish is reached only with an assembly in hand.
 */
#include "FileIO/Open3MFFile.h"

#include "FileIO/ImportShaper.h"
#include "FileIO/Kv3MF.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <exception>
#include <filesystem>

namespace Kv
{

TShaperParameterList COpen3MFFile::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

QString COpen3MFFile::strDescription()
{
    return YTr("Opens a 3MF file and returns it as an assembly.");
}

bool COpen3MFFile::bRun(const CCall& oCall, IYActionProgress*)
{
    const QString strPath = ImportShaper::strResolveInputPath(oCall[m_strFileName]);
    const QString strFailed = YTr("Open3MFFile shaper failed");
    std::shared_ptr<CAssembly> poAssembly;
    // What lib3mf reports after the read arrives as an exception: no exception leaves a
    // shaper.
    try
    {
        poAssembly = Kv3MF::poRead(std::filesystem::path(strPath.toStdString()));
    }
    catch (const std::exception& o)
    {
        YSetError(strFailed + QStringLiteral(": ") + QString::fromStdString(o.what()));
        return false;
    }
    catch (...)
    {
        YSetError(strFailed);
        return false;
    }
    // The read can also fail by returning nothing. There is no exception text to append then, so
    // the general message stands alone.
    if (!poAssembly)
    {
        YSetError(strFailed);
        return false;
    }
    // The instance takes over the only local reference to the assembly, so poAssembly must not be
    // used after this call.
    ImportShaper::Finish(oCall.oArguments(), &oCall.oRecipe(),
                         std::make_shared<CAssemblyInstance>(std::move(poAssembly)));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COpen3MFFile, "Open3MFFile", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
