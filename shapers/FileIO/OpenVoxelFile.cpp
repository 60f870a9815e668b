#include "FileIO/OpenVoxelFile.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ZipReader.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"
#include "FileIO/ImportShaper.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/NumberedFileName.h"
#include "Runtime/Translation.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// What the slices of an SVX archive or an image stack make: no field when a size is below 1.
struct SSliceSource
{
    int iWidth = 0;
    int iHeight = 0;
    int nSlices = 0;
    int nFirst = 0;
    int nDigits = 0;
    double dVoxelsPerUnit = 10.0;
    QString strPrefix;
    QString strSuffix;
    bool bSVX = false;
};

// The field of a KZD archive; false after the report when the archive cannot be read.
bool bReadKZD(const QString& strPath, std::shared_ptr<CDensityField>& poField)
{
    const QByteArray abArchive = oYLoadAsset(strPath);
    CProjectFileReader oReader;
    if (abArchive.isEmpty() || !oReader.bOpen(abArchive))
    {
        YSetError(YTr("OpenVoxelFile: Error reading KZD file: ") + strPath);
        return false;
    }
    QXmlStreamReader& oXml = oReader.oXml();
    while (oXml.readNextStartElement())
    {
        if (oXml.name().compare(QLatin1String("DensityField"), Qt::CaseInsensitive) == 0)
        {
            poField = CDensityField::poLoadFromProjectFile(oReader);
            break;
        }
        oXml.skipCurrentElement();
    }
    return true;
}

// The manifest's grid; false after the report when the archive or manifest cannot be read
// or the grid is unusable. A manifest without a "grid" leaves the sizes at 0.
bool bReadSVXManifest(const QString& strPath, SSliceSource& o)
{
    YZipReader oZip;
    QByteArray abManifest;
    if (!oZip.bOpen(strPath) || !oZip.bReadFile(QStringLiteral("manifest.xml"), abManifest))
    {
        oZip.bClose();
        YSetError(YTr("OpenVoxelFile: Error reading SVX file: ") + strPath);
        return false;
    }
    oZip.bClose();
    QXmlStreamReader oXml(abManifest);
    if (!oXml.readNextStartElement() || oXml.name().compare(QLatin1String("grid"), Qt::CaseInsensitive) != 0)
        return true;
    const QXmlStreamAttributes aAttributes = oXml.attributes();
    const QString strManifestError = YTr("OpenVoxelFiel: Error decoding SVX manifest file: ") + strPath +
                                     QStringLiteral("/") + QStringLiteral("manifest.xml");
    for (const char* sz : {"voxelSize", "gridSizeX", "gridSizeY", "gridSizeZ"})
        if (!aAttributes.hasAttribute(QLatin1String(sz)))
        {
            YSetError(strManifestError);
            return false;
        }
    bool bOkSize = false, bOkX = false, bOkY = false, bOkZ = false;
    const double dVoxelSize = aAttributes.value(QLatin1String("voxelSize")).toDouble(&bOkSize);
    const qlonglong nX = aAttributes.value(QLatin1String("gridSizeX")).toLongLong(&bOkX);
    const qlonglong nY = aAttributes.value(QLatin1String("gridSizeY")).toLongLong(&bOkY);
    const qlonglong nZ = aAttributes.value(QLatin1String("gridSizeZ")).toLongLong(&bOkZ);
    // Sizes from the file decide what is allocated: they are checked first.
    if (!bOkSize || !bOkX || !bOkY || !bOkZ || !std::isfinite(dVoxelSize) || dVoxelSize <= 0 ||
        !std::isfinite(1.0 / (dVoxelSize * 1000.0)))
    {
        YSetError(strManifestError);
        return false;
    }
    if (nX > COpenVoxelFile::nMaxSlicePixels || nY > COpenVoxelFile::nMaxSlicePixels ||
        nZ > COpenVoxelFile::nMaxSlicePixels ||
        (nX > 0 && nY > 0 && nZ > 0 &&
         double(nX) * double(nY) * double(nZ) > double(COpenVoxelFile::nMaxVoxels)))
    {
        YSetError(
            YTr("OpenVoxelFile: The grid of %1 x %2 x %3 voxels is too large: ").arg(nX).arg(nY).arg(nZ) +
            strPath);
        return false;
    }
    o.dVoxelsPerUnit = 1.0 / (dVoxelSize * 1000.0);
    o.iWidth = int(std::max<qlonglong>(0, nX));
    o.iHeight = int(std::max<qlonglong>(0, nY));
    o.nSlices = int(std::max<qlonglong>(0, nZ));
    o.nFirst = 1;
    o.strPrefix = strPath;
    o.bSVX = true;
    return true;
}

// Image stacks: the number at the end of the name (digits only), the first and last file of
// the run of numbers around it, and the size of the named image.
void FindImageStack(const QString& strPath, const QString& strSuffix, SSliceSource& o)
{
    const QString strBase = strPath.left(strPath.size() - strSuffix.size());
    int nDigits = 0;
    int nStart = 0;
    // At most nine digits: every such number fits an int.
    while (nDigits < strBase.size() && nDigits < 9 && strBase.at(strBase.size() - 1 - nDigits).isDigit())
        ++nDigits;
    if (nDigits > 0)
        nStart = strBase.right(nDigits).toInt();
    const QString strPrefix = strBase.left(strBase.size() - nDigits);
    auto bExists = [&](int k)
    {
        return QFileInfo::exists(strYNumberedFileName(k, 0, strPrefix, strSuffix)) ||
               QFileInfo::exists(strYNumberedFileName(k, nDigits, strPrefix, strSuffix));
    };
    int nFirst = nStart;
    for (int k = nStart; k >= 0 && (k == nStart ? QFileInfo::exists(strPath) || bExists(k) : bExists(k)); --k)
        nFirst = k;
    if (QFileInfo::exists(strYNumberedFileName(nFirst, 0, strPrefix, strSuffix)))
        nDigits = 0;
    auto strName = [&](int k) { return strYNumberedFileName(k, nDigits, strPrefix, strSuffix); };

    QImageReader oReader(strName(nStart));
    QSize oSize = oReader.size();
    if (!oSize.isValid())
        oSize = QImage(strName(nStart)).size();
    int nLast = nStart;
    while (nLast < INT32_MAX && QFileInfo::exists(strName(nLast + 1)))
        ++nLast;
    o.iWidth = std::max(0, oSize.width());
    o.iHeight = std::max(0, oSize.height());
    o.nSlices = nLast - nFirst + 1;
    o.nFirst = nFirst;
    o.nDigits = nDigits;
    o.dVoxelsPerUnit = 10.0;
    o.strPrefix = strPrefix;
    o.strSuffix = strSuffix;
}

} // namespace

TShaperParameterList COpenVoxelFile::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString COpenVoxelFile::strDescription()
{
    return YTr("Opens a voxel file in one of the supported formats (.kzd, .svx, or a stack of slices), and "
               "returns its contents as density field.") +
           strParameterLines();
}

namespace
{

// Writes layer number - first number of the field: the given slice, or the slice loaded from
// the SVX archive at prefix (entry number - first) or from the numbered image file. A slice
// that cannot be read leaves its layer empty; a layer that cannot be written sets the
// failure flag.
void LoadSliceThreadFn(int nNumber, int nFirstNumber, int nDigits, double dVoxelsPerUnit,
                       std::shared_ptr<CDensityField> poField, QString strPrefix, QString strSuffix,
                       bool bSVX, std::shared_ptr<CDensityField::CZSlice> poSlice,
                       std::shared_ptr<std::atomic<bool>> pbFailed)
{
    if (pbFailed->load(std::memory_order_relaxed))
        return;
    const int z = nNumber - nFirstNumber;
    if (!poSlice)
    {
        const CVoxelSize oVoxelSize{float(dVoxelsPerUnit)};
        poSlice = bSVX ? CDensityField::CZSlice::poFromImageFile(strPrefix, oVoxelSize, uint32_t(z), 0, false,
                                                                 nullptr, nullptr, false, 0)
                       : CDensityField::CZSlice::poFromImageFile(
                             strYNumberedFileName(nNumber, nDigits, strPrefix, strSuffix), oVoxelSize,
                             CDensityField::CZSlice::nPlainImageFile, 0, false, nullptr, nullptr, false, 0);
        if (!poSlice)
            return;
    }
    // The field takes whole layers over its window: an image is placed on a layer of that
    // size (cut where it reaches beyond).
    const TYIntegerBox<int> oWindow = poField->oDataWindow();
    const TYIntegerRect<int> rcWindow({oWindow.vecMin.x, oWindow.vecMin.y},
                                      {oWindow.vecMax.x, oWindow.vecMax.y});
    if (poSlice->m_rc.vecMin != rcWindow.vecMin || poSlice->m_rc.vecMax != rcWindow.vecMax)
    {
        std::shared_ptr<CDensityField::CZSlice> poLayer;
        try
        {
            poLayer = std::make_shared<CDensityField::CZSlice>(rcWindow, poSlice->m_oVoxelSize);
        }
        catch (const std::bad_alloc&)
        {
            YSetError(YTr("LoadSlice: Out of memory"));
            pbFailed->store(true);
            return;
        }
        poLayer->Fill(0);
        const int x0 = std::max(rcWindow.vecMin.x, poSlice->m_rc.vecMin.x);
        const int x1 = std::min(rcWindow.vecMax.x, poSlice->m_rc.vecMax.x);
        const int y0 = std::max(rcWindow.vecMin.y, poSlice->m_rc.vecMin.y);
        const int y1 = std::min(rcWindow.vecMax.y, poSlice->m_rc.vecMax.y);
        for (int y = y0; y < y1 && x0 < x1; ++y)
            std::copy_n(poSlice->ptRow(y) + (x0 - poSlice->m_rc.vecMin.x), x1 - x0,
                        poLayer->ptRow(y) + (x0 - rcWindow.vecMin.x));
        poSlice = std::move(poLayer);
    }
    if (!poField->bSetSlice(z, *poSlice))
    {
        YSetError(YTr("LoadSlice: Out of memory"));
        pbFailed->store(true);
    }
}

} // namespace

namespace
{

// The slices of a stack of o.nSlices images read into a new field, layers on the pool; false
// after the message (poField stays null for a stack without images).
bool bLoadSliceStack(const QString& strPath, const SSliceSource& o, std::shared_ptr<CDensityField>& poField)
{
    if (o.iWidth < 1 || o.iHeight < 1 || o.nSlices < 1)
        return true;
    if (double(o.iWidth) * o.iHeight * o.nSlices > double(COpenVoxelFile::nMaxVoxels))
    {
        YSetError(YTr("OpenVoxelFile: The stack of %1 slices of %2 x %3 pixels is too large: ")
                      .arg(o.nSlices)
                      .arg(o.iWidth)
                      .arg(o.iHeight) +
                  strPath);
        return false;
    }
    const CVoxelSize oVoxelSize{float(o.dVoxelsPerUnit)};
    const TYIntegerBox<int> oBox({-(o.iWidth / 2), -(o.iHeight / 2), 0},
                                 {o.iWidth - o.iWidth / 2, o.iHeight - o.iHeight / 2, o.nSlices});
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oBox)))
        return false;
    try
    {
        poField = std::make_shared<CDensityField>(oBox, oVoxelSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("OpenVoxelFile: Out of memory"));
        return false;
    }
    // Bricks that take their first value as their constant must not take a slice's: layers
    // and margins no image covers stay empty.
    poField->Clear(0);
    const int nRounded = int((int64_t(o.nSlices) + 255) / 256 * 256);
    std::shared_ptr<CDensityField::CZSlice> poZero;
    if (o.nSlices < nRounded)
    {
        const TYIntegerBox<int> oWindow = poField->oDataWindow();
        poZero = std::make_shared<CDensityField::CZSlice>(
            TYIntegerRect<int>({oWindow.vecMin.x, oWindow.vecMin.y}, {oWindow.vecMax.x, oWindow.vecMax.y}),
            oVoxelSize);
        poZero->Fill(0);
    }
    auto pbFailed = std::make_shared<std::atomic<bool>>(false);
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (int z = 0; z < nRounded; ++z)
        poPool->AddSynchronousWork(&LoadSliceThreadFn, o.nFirst + z, o.nFirst, o.nDigits, o.dVoxelsPerUnit,
                                   poField, o.strPrefix, o.strSuffix, o.bSVX,
                                   z < o.nSlices ? nullptr : poZero, pbFailed);
    poPool->WaitForWork(false);
    // A layer that could not be written would leave a hole: nothing is returned.
    if (pbFailed->load())
        return false;
    poField->m_bGradientsValid = false;
    return true;
}

// The file's suffix, with the one before a ".gz".
QString strVoxelFileSuffix(const QString& strPath)
{
    const int iLastDot = strPath.lastIndexOf(QLatin1Char('.'));
    QString strSuffix = iLastDot < 0 ? QString() : strPath.mid(iLastDot);
    if (strSuffix.compare(QLatin1String(".gz"), Qt::CaseInsensitive) == 0 && iLastDot > 0)
    {
        const int iSecondDot = strPath.lastIndexOf(QLatin1Char('.'), iLastDot - 1);
        if (iSecondDot >= 0)
            strSuffix = strPath.mid(iSecondDot);
    }
    return strSuffix;
}

} // namespace

bool COpenVoxelFile::bRun(const CCall& oCall, IYActionProgress*)
{
    const QString strPath = ImportShaper::strResolveInputPath(oCall[m_strFileName]);
    const QString strSuffix = strVoxelFileSuffix(strPath);

    std::shared_ptr<CDensityField> poField;
    if (strSuffix.compare(QLatin1String(".kzd"), Qt::CaseInsensitive) == 0)
    {
        if (!bReadKZD(strPath, poField))
            return false;
    }
    else
    {
        SSliceSource o;
        if (strSuffix.compare(QLatin1String(".svx"), Qt::CaseInsensitive) == 0)
        {
            if (!bReadSVXManifest(strPath, o))
                return false;
        }
        else
            FindImageStack(strPath, strSuffix, o);
        if (!bLoadSliceStack(strPath, o, poField))
            return false;
    }

    if (!poField)
    {
        ImportShaper::CallAppWhenInteractive(QStringLiteral("OnVoxelFieldRejected"), {strPath});
        YSetError(YTr("OpenVoxelFile: Error reading VoxelFile ") + strPath);
        return false;
    }
    poField->Simplify(nullptr, false);
    ImportShaper::Finish(oCall.oArguments(), &oCall.oRecipe(),
                         std::make_shared<CDensityInstance>(poField, nullptr));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COpenVoxelFile, "OpenVoxelFile", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
