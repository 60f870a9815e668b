/*
 * Extracts the half-density surface of a density field as a triangle mesh. The extraction sizes a
 * grid around the field's bounding box, wraps the field in an evaluator that returns inverted
 * densities, and hands both to the grid contourer along with callbacks for text, progress and
 * abort. The evaluator serves single positions by interpolation and whole grid rows through a
 * reader of its own. The last function turns the resulting arrays into mesh data with numbered
 * vertices, numbered triangles and normals.
 */
#include "Contouring/IsoContour.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/MeshSteps.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/LogFile.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kv
{

namespace
{

// Half density lies between the values 32767 and 32768 of 65535 - density: a vertex is
// inside from density 32769 on, and crossings interpolate to density 32768.
constexpr float fIsoLevel = 32767.0f;

// Values 65535 - density: high density gives low values. Grid vertex i samples voxel
// vecFirst + i exactly; other positions are read trilinearly.
class CDensityEvaluator
{
public:
    // Keeps a reference to the field, which must therefore outlive the evaluator and its row
    // readers.
    CDensityEvaluator(const CDensityField& oField, const TY3IntVector<int>& vecFirst)
        : m_oField(oField), m_vecFirst(vecFirst), m_fVoxelsPerUnit(oField.oVoxelSize().m_fVoxelsPerUnit)
    {
    }

    float operator()(const std::array<float, 3>& p) const
    {
        // Voxel i has its centre at (i + 0.5) voxel edges, hence the shift by half a voxel. With 2
        // voxels per unit, position 1.25 becomes 2.5 - 0.5 = 2, the centre of voxel 2.
        const TY3Vector<float> q(p[0] * m_fVoxelsPerUnit - 0.5f, p[1] * m_fVoxelsPerUnit - 0.5f,
                                 p[2] * m_fVoxelsPerUnit - 0.5f);
        return float(65535 - m_oField.iTrilinearValue(q, false, false, false));
    }

    // Rows of grid vertices for one thread, folded straight from the field's grains: a
    // constant grain's run is converted once.
    class CRowReader
    {
    public:
        // Each reader has its own read accessor, so threads should not share one reader.
        explicit CRowReader(const CDensityEvaluator& o) : m_o(o), m_oRead(o.m_oField) {}

        // Writes the n values of grid row (j, k) to pfOut and calls fnRun(offset, length,
        // constant) after each piece is written. A run flagged constant holds one value
        // throughout, so fnRun can treat it as a whole.
        template <typename FRun>
        void EvaluateGridRow(uint64_t j, uint64_t k, uint64_t n, float* pfOut, FRun&& fnRun)
        {
            const TY3IntVector<int> vecRow(m_o.m_vecFirst.x, m_o.m_vecFirst.y + int(j),
                                           m_o.m_vecFirst.z + int(k));
            m_oRead.tFoldRow(vecRow, int(n), 0,
                             [&](int, int iOffset, const TDensity* at, int nPiece)
                             {
                                 float* pf = pfOut + iOffset;
                                 if (m_oRead.bIsConstantPiece(at))
                                 {
                                     // Only at[0] is read for a constant piece. Density 65535
                                     // becomes 0 and density 0 becomes 65535; a float holds all
                                     // these integers exactly.
                                     std::fill(pf, pf + nPiece, float(65535 - at[0]));
                                     fnRun(uint64_t(iOffset), uint64_t(nPiece), true);
                                 }
                                 else
                                 {
                                     for (int r = 0; r < nPiece; ++r)
                                         pf[r] = float(65535 - at[r]);
                                     fnRun(uint64_t(iOffset), uint64_t(nPiece), false);
                                 }
                                 // The fold's result is not used; the work is done by writing
                                 // pfOut and calling fnRun.
                                 return 0;
                             });
        }

    private:
        const CDensityEvaluator& m_o;
        CDensityField::CReadAccessor m_oRead;
    };

private:
    const CDensityField& m_oField;
    const TY3IntVector<int> m_vecFirst;
    const float m_fVoxelsPerUnit;
};

} // namespace

// A null field throws, whereas an empty one only reports a warning and gives an empty mesh.
CFieldMesh oExtractIsoContour(const std::shared_ptr<CDensityField>& poField, IYActionProgress* poProgress)
{
    if (!poField)
        throw std::runtime_error("Error: isocontouring invalid density field!");
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    if (poField->bIsEmpty() || oBox.bIsEmpty())
    {
        MeshSteps::ReportLevel("Warning", QStringLiteral("Warning: isocontouring empty density field"));
        return {};
    }
    // Two voxels of empty space beyond the box on every side, three below: the grid's
    // outermost vertex layers hold no crossing.
    const float e = poField->oVoxelSize().m_fVoxelSize;
    std::array<uint64_t, 3> anCells;
    std::array<float, 3> afOrigin;
    for (int a = 0; a < 3; ++a)
    {
        // The subtraction is widened to 64 bits so that a very wide box cannot overflow int. A box
        // from 10 to 19 gives 13 cells, an origin at 8 voxel edges and, through the evaluator
        // below, voxel 7 as the first sample.
        anCells[a] = uint64_t(int64_t(oBox.vecMax[a]) - oBox.vecMin[a] + 4);
        afOrigin[a] = float(oBox.vecMin[a] - 2) * e;
    }
    const CDensityEvaluator oEvaluator(*poField, oBox.vecMin - TY3IntVector<int>(3, 3, 3));
    auto fnText = [poProgress](const std::string& str)
    {
        YLogFile::poGlobal()->Log("Contouring", "%s", str.c_str());
        if (poProgress)
            poProgress->SetProgressText(QString::fromStdString(str));
    };
    auto fnProgress = [poProgress](double d)
    {
        // The progress arrives as a fraction: 0.25 is logged as 25%, while the progress object
        // receives the fraction itself.
        YLogFile::poGlobal()->Log("Contouring", "%d%% done", int(d * 100));
        if (poProgress)
            poProgress->ActionProgress(float(d));
    };
    auto fnAbort = [poProgress] { return poProgress && poProgress->bAbortAction(); };
    return Contouring::oContourGrid(anCells, afOrigin, {e, e, e}, oEvaluator, fIsoLevel, fnText, fnProgress,
                                    fnAbort);
}

// An empty field gives a mesh without vertices or triangles, not a null pointer; the exception for
// a null field passes through to the caller.
std::shared_ptr<CMeshIOData> poGetManifoldMeshData(const std::shared_ptr<CDensityField>& poField,
                                                   IYActionProgress* poProgress)
{
    auto poMesh = std::make_shared<CMeshIOData>(0, 0);
    auto [aVertices, aTriangles] = oExtractIsoContour(poField, poProgress);
    poMesh->aVertices.reserve(aVertices.size());
    // Every vertex is kept and numbered by its position in the array, so the triangles' indices
    // stay valid unchanged.
    for (size_t i = 0; i < aVertices.size(); ++i)
        poMesh->aVertices.emplace_back(TY3Vector<float>(aVertices[i][0], aVertices[i][1], aVertices[i][2]),
                                       uint32_t(i));
    poMesh->aTriangles.reserve(aTriangles.size());
    for (const auto& t : aTriangles)
    {
        // Triangles that name a vertex twice have no area and thus no normal. The test compares
        // indices only, not positions.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        // The number is the count of triangles stored so far, so skipped triangles leave no gaps.
        poMesh->aTriangles.emplace_back(t[0], t[1], t[2], uint32_t(poMesh->aTriangles.size()));
        poMesh->aTriangles.back().CalculateNormal(poMesh->aVertices);
    }
    return poMesh;
}

} // namespace Kv
