/*
 * Writes a density field as a 3MF package whose shape comes from a stack of PNG images, one per z
 * layer of voxels, read as a scalar field inside a simple box mesh. WriteToVolumetric3MF is the
 * entry point that turns exceptions into an error text and false, while the other functions throw.
 * Write checks the field, builds the box mesh, opens the archive, encodes the sheets on the thread
 * pool and finally adds the relationships and the model XML. The XML refers to the sheets by part
 * name and to its own resources by id, so names, ids and image sizes must agree across these
 * functions.
 */
#include "VolumeTexture/Volumetric3MF.h"

#include "Archive/ZipEntry.h"
#include "Archive/ZipWriter.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Runtime/Error.h"

#include <QBuffer>
#include <QImage>
#include <QXmlStreamWriter>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Kv::Kv3MF
{

namespace
{

// Namespace names are identifiers that readers compare character by character, so even a small
// change makes the elements unrecognisable.
const QString strCoreNamespace = QStringLiteral("http://schemas.microsoft.com/3dmanufacturing/core/2015/02");
const QString strVolumetricNamespace =
    QStringLiteral("http://schemas.microsoft.com/3dmanufacturing/volumetric/2022/01");
const QString strRelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// The image stack, the relationships and the archive entries all take their names from here, which
// keeps them in step. The name is absolute, with a leading slash that Write removes for the
// archive.
QString strSheetPart(int k)
{
    return QStringLiteral("/3D/Volumetric/Image/sheet_%1.png").arg(k);
}

// Nine significant digits are enough to restore any float exactly, and QString::number uses a
// point as the decimal sign whatever the locale.
QString strNumber(double d)
{
    return QString::number(d, 'g', 9);
}

// Types are assigned by file extension, so a part with an extension other than rels, model or png
// would need another Default here.
QByteArray abContentTypes()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"rels\" "
                             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                             "<Default Extension=\"model\" "
                             "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
                             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                             "</Types>\n");
}

// Builds a relationships part in which all targets share one type. The ids rel0, rel1 and so on
// come from the position in the list and are unique only within this part.
QByteArray abRelationships(const QStringList& astrTargets, const QString& strType)
{
    QByteArray ab;
    QXmlStreamWriter oXml(&ab);
    oXml.writeStartDocument();
    oXml.writeStartElement(QStringLiteral("Relationships"));
    oXml.writeDefaultNamespace(strRelationshipsNamespace);
    for (int i = 0; i < astrTargets.size(); ++i)
    {
        oXml.writeStartElement(QStringLiteral("Relationship"));
        oXml.writeAttribute(QStringLiteral("Target"), astrTargets[i]);
        oXml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rel%1").arg(i));
        oXml.writeAttribute(QStringLiteral("Type"), strType);
        oXml.writeEndElement();
    }
    // Also closes the Relationships element, which is still open here.
    oXml.writeEndDocument();
    return ab;
}

// Model point (x, y, z) to the sheets' unit cube: voxel i covers [i s, (i + 1) s), so the
// cube runs from the box's first voxel's lower side to its last voxel's upper side, and
// texel i covers voxel minimum + i.
std::array<float, 12> afBoundaryTransform(const TYIntegerBox<int>& oBox, float fVoxelSize)
{
    // Four rows of three numbers: a diagonal scale, then the translation in the last row; the zero
    // initialisation supplies the other terms. For voxels -2 to 6 of size 0.5 the box runs from -1
    // to 3, so scale and translation are both 0.25, and -1 maps to 0 and 3 to 1.
    std::array<float, 12> af{};
    const int aiMin[3] = {oBox.vecMin.x, oBox.vecMin.y, oBox.vecMin.z};
    const int aiMax[3] = {oBox.vecMax.x, oBox.vecMax.y, oBox.vecMax.z};
    for (int a = 0; a < 3; ++a)
    {
        const float f0 = float(double(aiMin[a]) * fVoxelSize);
        const float f1 = float(double(aiMax[a]) * fVoxelSize);
        // The box must not be empty along any axis, or this divides by zero. Write rejects an
        // empty field before it gets here.
        const float fScale = float(1.0 / (double(f1) - double(f0)));
        af[size_t(a * 3 + a)] = fScale;
        af[size_t(9 + a)] = float(-double(f0) * double(fScale));
    }
    return af;
}

// The image stack of the field's sheets (id 1) and the scalar field read from its red
// channel (id 2).
void WriteVolumeResources(QXmlStreamWriter& oXml, int nColumns, int nRows, int nSheets)
{
    // Both resources are written as direct children of the resources element. The field points to
    // the stack by id 1 and the boundary in abModel points to the field by id 2, so these numbers
    // have to change together.
    oXml.writeStartElement(strVolumetricNamespace, QStringLiteral("image3d"));
    oXml.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    oXml.writeStartElement(strVolumetricNamespace, QStringLiteral("imagestack"));
    oXml.writeAttribute(QStringLiteral("rowcount"), QString::number(nRows));
    oXml.writeAttribute(QStringLiteral("columncount"), QString::number(nColumns));
    oXml.writeAttribute(QStringLiteral("sheetcount"), QString::number(nSheets));
    // The order of the sheets is their order in z: sheet 0 is the lowest layer of the box.
    for (int k = 0; k < nSheets; ++k)
    {
        oXml.writeEmptyElement(strVolumetricNamespace, QStringLiteral("imagesheet"));
        oXml.writeAttribute(QStringLiteral("path"), strSheetPart(k));
    }
    oXml.writeEndElement();
    oXml.writeEndElement();

    oXml.writeStartElement(strVolumetricNamespace, QStringLiteral("scalarfield"));
    oXml.writeAttribute(QStringLiteral("id"), QStringLiteral("2"));
    oXml.writeEmptyElement(strVolumetricNamespace, QStringLiteral("scalarfieldfromimage3d"));
    oXml.writeAttribute(QStringLiteral("image3did"), QStringLiteral("1"));
    oXml.writeAttribute(QStringLiteral("channel"), QStringLiteral("R"));
    // Nearest keeps one value across a whole voxel instead of blending neighbours. With clamping,
    // a point outside the unit cube takes the value of the closest edge texel rather than one from
    // the opposite side.
    oXml.writeAttribute(QStringLiteral("filter"), QStringLiteral("nearest"));
    oXml.writeAttribute(QStringLiteral("tilestyleu"), QStringLiteral("clamp"));
    oXml.writeAttribute(QStringLiteral("tilestylev"), QStringLiteral("clamp"));
    oXml.writeAttribute(QStringLiteral("tilestylew"), QStringLiteral("clamp"));
    // Moves the middle of the grey range to 0, the solidthreshold that abModel writes. An empty
    // texel is 255, read as 1, and becomes 0.5; a black one becomes -0.5.
    oXml.writeAttribute(QStringLiteral("valueoffset"), QStringLiteral("-0.5"));
    oXml.writeAttribute(QStringLiteral("valuescale"), QStringLiteral("1"));
    oXml.writeEndElement();
}

// The boundary mesh's vertices and triangles.
void WriteBoundaryMesh(QXmlStreamWriter& oXml, const std::vector<std::array<float, 3>>& aVertices,
                       const std::vector<std::array<unsigned int, 3>>& aTriangles)
{
    // Triangles name vertices by their zero-based position in this list, so the vertices must be
    // written in the order of the array.
    oXml.writeStartElement(QStringLiteral("vertices"));
    for (const std::array<float, 3>& af : aVertices)
    {
        oXml.writeEmptyElement(QStringLiteral("vertex"));
        oXml.writeAttribute(QStringLiteral("x"), strNumber(af[0]));
        oXml.writeAttribute(QStringLiteral("y"), strNumber(af[1]));
        oXml.writeAttribute(QStringLiteral("z"), strNumber(af[2]));
    }
    oXml.writeEndElement();
    oXml.writeStartElement(QStringLiteral("triangles"));
    for (const std::array<unsigned int, 3>& an : aTriangles)
    {
        oXml.writeEmptyElement(QStringLiteral("triangle"));
        oXml.writeAttribute(QStringLiteral("v1"), QString::number(an[0]));
        oXml.writeAttribute(QStringLiteral("v2"), QString::number(an[1]));
        oXml.writeAttribute(QStringLiteral("v3"), QString::number(an[2]));
    }
    oXml.writeEndElement();
}

// Builds the model XML around the field's voxel box. Its extent gives the sheet dimensions, which
// must equal those of the images from GetPNGBufferOnSlice; both come from oBoundingBox. Resources
// are written before whatever refers to them: image stack, scalar field, object, then build item.
QByteArray abModel(const CDensityField& oField, const TYIntegerBox<int>& oBox,
                   const std::vector<std::array<float, 3>>& aVertices,
                   const std::vector<std::array<unsigned int, 3>>& aTriangles)
{
    const int nColumns = oBox.vecMax.x - oBox.vecMin.x;
    const int nRows = oBox.vecMax.y - oBox.vecMin.y;
    const int nSheets = oBox.vecMax.z - oBox.vecMin.z;
    QByteArray ab;
    QXmlStreamWriter oXml(&ab);
    oXml.writeStartDocument();
    oXml.writeStartElement(QStringLiteral("model"));
    oXml.writeDefaultNamespace(strCoreNamespace);
    // The prefix declared here is the one that requiredextensions names, which tells a reader
    // without volumetric support not to load the model.
    oXml.writeNamespace(strVolumetricNamespace, QStringLiteral("v"));
    // Coordinates are written unconverted, so one unit of the field counts as one millimetre.
    oXml.writeAttribute(QStringLiteral("unit"), QStringLiteral("millimeter"));
    oXml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("en-US"));
    oXml.writeAttribute(QStringLiteral("requiredextensions"), QStringLiteral("v"));
    oXml.writeStartElement(QStringLiteral("resources"));

    WriteVolumeResources(oXml, nColumns, nRows, nSheets);

    oXml.writeStartElement(QStringLiteral("object"));
    oXml.writeAttribute(QStringLiteral("id"), QStringLiteral("3"));
    oXml.writeAttribute(QStringLiteral("type"), QStringLiteral("model"));
    oXml.writeStartElement(QStringLiteral("mesh"));
    WriteBoundaryMesh(oXml, aVertices, aTriangles);
    // The volume data belongs inside the mesh element, after the triangles: the mesh bounds the
    // region in which the scalar field is evaluated.
    oXml.writeStartElement(strVolumetricNamespace, QStringLiteral("volumedata"));
    oXml.writeEmptyElement(strVolumetricNamespace, QStringLiteral("boundary"));
    oXml.writeAttribute(QStringLiteral("scalarfieldid"), QStringLiteral("2"));
    // The twelve numbers are joined row by row with single spaces, such as "0.25 0 0 0 0.25 0 0 0
    // 0.25 0.25 0.25 0.25" for the same box on all three axes.
    QStringList astrMatrix;
    for (float f : afBoundaryTransform(oBox, oField.oVoxelSize().m_fVoxelSize))
        astrMatrix << strNumber(f);
    oXml.writeAttribute(QStringLiteral("transform"), astrMatrix.join(QLatin1Char(' ')));
    oXml.writeAttribute(QStringLiteral("solidthreshold"), QStringLiteral("0"));
    oXml.writeEndElement();
    oXml.writeEndElement(); // mesh
    oXml.writeEndElement(); // object
    oXml.writeEndElement(); // resources

    oXml.writeStartElement(QStringLiteral("build"));
    oXml.writeEmptyElement(QStringLiteral("item"));
    oXml.writeAttribute(QStringLiteral("objectid"), QStringLiteral("3"));
    oXml.writeEndElement();
    oXml.writeEndDocument();
    return ab;
}

void AddEntry(YZipWriter& oZip, const QString& strName, const QByteArray& ab)
{
    if (!oZip.bAddFile(strName, ab.constData(), uint64_t(ab.size())))
        throw std::runtime_error("Could not write the 3MF package entry " + strName.toStdString());
}

// Does the work of WriteToVolumetric3MF and reports each failure by throwing. The field is checked
// and its mesh made before the output is opened, so an invalid or empty field does not touch the
// file. Pool threads read the field during the export, so it must not be changed meanwhile.
void Write(const std::shared_ptr<CDensityField>& poField, const std::filesystem::path& oPath,
           YThreadPool& oPool)
{
    if (!poField)
        throw std::runtime_error("Invalid density instance");
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    // No sheets make no readable image stack.
    if (oBox.bIsEmpty())
        throw std::runtime_error("The density field is empty");
    const auto [aVertices, aTriangles] = oMakeBoundingMesh(poField);
    const QString strPath = QString::fromStdString(oPath.string());

    YZipWriter oZip;
    if (!oZip.bOpen(strPath))
        throw std::runtime_error("Error creating output file: " + oPath.string());
    AddEntry(oZip, QStringLiteral("[Content_Types].xml"), abContentTypes());
    AddEntry(oZip, QStringLiteral("_rels/.rels"),
             abRelationships({QStringLiteral("/3D/3dmodel.model")},
                             QStringLiteral("http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel")));

    // The sheets are encoded on the pool, each into its own entry, written in sheet order.
    const int nSheets = oBox.vecMax.z - oBox.vecMin.z;
    QStringList astrSheets;
    std::atomic<bool> bFailed{false};
    std::string strFailure;
    std::mutex oFailureLock;
    // A failed sheet stops the loop from queueing more, since the archive will be cancelled
    // anyway.
    for (int k = 0; k < nSheets && !bFailed; ++k)
    {
        astrSheets << strSheetPart(k);
        // Entries are added on this thread to keep them in sheet order even when the encoding
        // finishes out of order. The mid(1) drops the leading slash, as archive names are relative
        // while part names are absolute.
        std::shared_ptr<YZipEntry> poEntry = oZip.oAddEntry(strSheetPart(k).mid(1));
        if (!poEntry)
            throw std::runtime_error("Could not write the 3MF package entry " +
                                     strSheetPart(k).toStdString());
        // Uses the throttled way of adding work. The entry and k change with each pass and are
        // captured by value; the rest is shared by reference and must outlive the tasks.
        oPool.AddSynchronousWork(
            [&, poEntry, k]
            {
                try
                {
                    const QByteArray ab = GetPNGBufferOnSlice(poField, oBox.vecMin.z + k);
                    if (!poEntry->bSetData(ab.constData(), uint64_t(ab.size())))
                        throw std::runtime_error("Could not compress sheet " + std::to_string(k));
                }
                catch (const std::exception& e)
                {
                    std::lock_guard<std::mutex> oGuard(oFailureLock);
                    // Only the first failure stores its text, and later ones are dropped. The
                    // exception is caught inside the task so that it reaches the caller through
                    // strFailure and not through a pool thread.
                    if (!bFailed.exchange(true))
                        strFailure = e.what();
                }
            });
    }
    // Needed before strFailure is read without the lock, and before the objects captured by
    // reference go away.
    oPool.WaitForWork(false);
    if (bFailed)
    {
        oZip.Cancel();
        throw std::runtime_error(strFailure);
    }
    // Comes after the loop because only then does astrSheets name all the sheets. Its targets are
    // the same absolute names that the image stack uses as paths.
    AddEntry(
        oZip, QStringLiteral("3D/_rels/3dmodel.model.rels"),
        abRelationships(astrSheets,
                        QStringLiteral("http://schemas.microsoft.com/3dmanufacturing/2013/01/3dtexture")));
    AddEntry(oZip, QStringLiteral("3D/3dmodel.model"), abModel(*poField, oBox, aVertices, aTriangles));
    if (!oZip.bClose())
        throw std::runtime_error("Error writing output file: " + oPath.string());
}

} // namespace

// Callers get false and an error text from YSetError instead of an exception, including for
// exceptions not derived from std::exception.
bool WriteToVolumetric3MF(const std::shared_ptr<CDensityField>& poField, const std::filesystem::path& oPath,
                          YThreadPool& oPool)
{
    try
    {
        Write(poField, oPath, oPool);
        return true;
    }
    catch (const std::exception& e)
    {
        YSetError(QString::fromUtf8(e.what()));
    }
    catch (...)
    {
        YSetError(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

// Encodes one layer of the field as a PNG cropped to the field's box, so all sheets have the same
// width and height whatever their slice contains. Failures throw and never return an empty buffer.
// Write calls this from several pool threads at once.
QByteArray GetPNGBufferOnSlice(const std::shared_ptr<CDensityField>& poField, int z)
{
    if (!poField)
        throw std::runtime_error("Invalid density field contained in instance");
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    // The upper bound is exclusive: a box from 3 to 7 has the layers 3, 4, 5 and 6.
    if (z < oBox.vecMin.z || z >= oBox.vecMax.z)
        throw std::runtime_error("Cannot get PNG slice outside valid box");
    const std::shared_ptr<CDensityField::CZSlice> poSlice = poField->oGetSlice(z, nullptr, false);
    if (!poSlice)
        throw std::runtime_error("Could not get slice at position iZ = " + std::to_string(z));
    const TYIntegerRect<int> rc({oBox.vecMin.x, oBox.vecMin.y}, {oBox.vecMax.x, oBox.vecMax.y});
    QImage oImage;
    poSlice->oAsImage(oImage, &rc, nullptr, nullptr, CDensityField::CZSlice::PF_8BIT_INV);
    if (oImage.isNull())
    {
        // A layer whose slice does not reach the box is empty: white in the inverted sheet.
        oImage = QImage(rc.vecMax.x - rc.vecMin.x, rc.vecMax.y - rc.vecMin.y, QImage::Format_Grayscale8);
        oImage.fill(255);
    }
    QByteArray ab;
    QBuffer oBuffer(&ab);
    // The null test catches a replacement image that could not be allocated; filling a null image
    // does nothing.
    if (oImage.isNull() || !oBuffer.open(QIODevice::WriteOnly) || !oImage.save(&oBuffer, "PNG"))
        throw std::runtime_error("Could not get slice at position iZ = " + std::to_string(z));
    return ab;
}

// Makes a closed box of 8 vertices and 12 triangles around the field. The model needs a mesh as
// the outer limit, while the scalar field gives the actual shape inside it.
std::tuple<std::vector<std::array<float, 3>>, std::vector<std::array<unsigned int, 3>>>
oMakeBoundingMesh(const std::shared_ptr<CDensityField>& poField)
{
    if (!poField)
        throw std::runtime_error("Invalid density field contained in instance");
    const TYAxisAlignedBox<float> oBox = poField->oBoundingBoxInUnits();
    // Half a voxel is added on every side, so the mesh stands clear of the field's box. With a
    // voxel size of 0.5, a box from -1 to 3 becomes -1.25 to 3.25.
    const double h = double(poField->oVoxelSize().m_fVoxelSize) / 2.0;
    const float x0 = float(oBox.vecMin.x - h), y0 = float(oBox.vecMin.y - h), z0 = float(oBox.vecMin.z - h);
    const float x1 = float(oBox.vecMax.x + h), y1 = float(oBox.vecMax.y + h), z1 = float(oBox.vecMax.z + h);
    std::vector<std::array<float, 3>> aVertices{{x1, y1, z1}, {x1, y1, z0}, {x0, y1, z1}, {x0, y1, z0},
                                                {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z1}, {x1, y0, z0}};
    // Two triangles per side, with vertices counter-clockwise seen from outside so that the
    // normals point outwards. The first, 0 1 2, lies in the upper y side and its normal points
    // along +y. Reordering the vertices above means renumbering these.
    std::vector<std::array<unsigned int, 3>> aTriangles{{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7},
                                                        {3, 5, 2}, {2, 5, 4}, {1, 7, 3}, {3, 7, 5},
                                                        {0, 6, 1}, {1, 6, 7}, {2, 4, 0}, {0, 4, 6}};
    return {std::move(aVertices), std::move(aTriangles)};
}

} // namespace Kv::Kv3MF
