/*
 * Builds three results from the cylindrical side wall of a density field: a solid band, an open
 * surface and the two rim curves. The first two take footprint samples and wall columns from
 * bWallColumns, move the columns inward with aaOffsetWall, connect neighbouring columns with
 * triangles and turn the mesh into an assembly. The band is then voxelized and cut with the input.
 * The rim curves need no columns and are chained directly from the footprint samples. Samples of
 * one contour follow each other and end with a closing sample, which the loops rely on.
 */
#include "Lattice/ShellWallShapers.h"

#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Lattice/ShellFootprint.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"

#include <cfloat>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CShellSolid, "ShellSolid", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CShellSurface, "ShellSurface", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CShellBoundary, "ShellBoundary", SHAPER_TYPE_FILTER);

using V3 = TY3Vector<float>;

// The footprint and its wall columns; false (without a further message) when there is no
// footprint or the columns were aborted. Axis messages start with the call's shaper name.
bool bWallColumns(const CCall& oCall, const CShellFootprintParams& oFootprint,
                  const std::shared_ptr<CDensityField>& poField, IYActionProgress* poProgress,
                  std::vector<SShellFootprintSample>& aSamples, std::vector<SShellWallColumn>& aColumns,
                  unsigned int& n)
{
    // Starting values for bAxes to fill in. The axes are read before any geometry is computed, so
    // a bad axis ends the call early.
    unsigned int nAxis = 2;
    EYSignedAxis eSeam = eYSignedAxisPosX;
    if (!oFootprint.bAxes(oCall, oCall.strShaper(), &nAxis, &eSeam))
        return false;
    std::vector<float> afPerimeters;
    GenerateShellFootprint(&afPerimeters, &aSamples, poField, int(nAxis), eSeam, oFootprint.fUpper(oCall),
                           oFootprint.fLower(oCall), 0.02f);
    if (aSamples.empty())
        return false;
    // Callers index the columns like the samples and read points 0 to n in each, so n counts the
    // steps along a column, not its points.
    n = nBuildShellWallColumns(&aColumns, aSamples, poField, int(nAxis), poProgress);
    return n != 0;
}

// The wall points of every column moved inward by the offset.
std::vector<std::vector<V3>> aaOffsetWall(const std::vector<SShellWallColumn>& aColumns, float fOffset)
{
    // Keeps the order of columns and points, so entry [i][j] still belongs to sample i and height
    // step j.
    std::vector<std::vector<V3>> aa(aColumns.size());
    for (size_t i = 0; i < aColumns.size(); ++i)
    {
        aa[i].reserve(aColumns[i].aWallPoints.size());
        // The normal points out of the object, so a positive offset goes inward: a point at x = 10
        // with normal +x and offset 2 moves to x = 8.
        for (const V3& p : aColumns[i].aWallPoints)
            aa[i].push_back(p - aColumns[i].vecNormal * fOffset);
    }
    return aa;
}

// Welds and cleans the triangles, splits them into solids and builds the assembly.
std::shared_ptr<CAssembly> poAssemblyOf(const std::shared_ptr<CMeshIOData>& poMesh,
                                        const CVoxelSize& oVoxelSize, const QString& strName,
                                        IYActionProgress* poProgress, CAssembly::EOpenMeshPolicy eOpen,
                                        CAssembly::ENonManifoldMeshPolicy eNonManifold)
{
    bool bNaked = false, bNonManifold = false;
    // Has to run before the split into solids: AddTriangle gives each triangle its own three
    // vertices, so until they are welded no two triangles are connected.
    poMesh->oWeldAndClean(oVoxelSize, &bNaked, &bNonManifold, false, poProgress);
    poMesh->ReportReduction();
    poMesh->SplitIntoSolids(poProgress);
    return CAssembly::poFromMeshData(poMesh, strName, poProgress, eOpen, eNonManifold,
                                     CAssembly::ECavityPolicy(2));
}

} // namespace

SFloatEdit oShellWallLength(const QString& strName, const QString& strText)
{
    return SFloatEdit{strName, strText, 0.0f, 1, QString(), 0.0f, FLT_MAX, true};
}

// ---- ShellSolid ----

void CShellSolid::AddTriangle(const std::shared_ptr<CMeshIOData>& poMesh, const TY3Vector<float>& a,
                              const TY3Vector<float>& b, const TY3Vector<float>& c)
{
    // Taken before the vertices are added, as it is the index of the first of the three. Nothing
    // is shared with earlier triangles here; poAssemblyOf welds equal corners later. ShellSurface
    // uses this method as well.
    const uint32_t nFirst = uint32_t(poMesh->aVertices.size());
    poMesh->aVertices.emplace_back(a, nFirst);
    poMesh->aVertices.emplace_back(b, nFirst + 1);
    poMesh->aVertices.emplace_back(c, nFirst + 2);
    poMesh->aTriangles.emplace_back(nFirst, nFirst + 1, nFirst + 2, uint32_t(poMesh->aTriangles.size()));
}

TShaperParameterList CShellSolid::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CShellSolid::strDescription()
{
    return YTr("Creates a solid density band coincident with the cylindrical side wall of `denWrapAround`: "
               "the slab between the inward offsets `fOffset` and `fOffset + fThickness` of the wrapped "
               "surface (with the default `fOffset` of 0, the band grows inward from the surface "
               "itself).\nUses the same unwrapping as `ShellLattice`/`ShellSurface`/`ShellBoundary`, so with "
               "matching footprint parameters the band occupies exactly the wall region a shell lattice "
               "wraps - subtract it from the input to confine an infill to the volume left behind a shell.") +
           strParameterLines() + QStringLiteral("\n");
}

bool CShellSolid::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const QString& strName = oCall.strShaper();
    // An offset that is not given counts as 0, which puts the outer face of the band on the wall
    // itself.
    const float fThickness = oCall[m_fThickness], fOffset = oCall[m_fOffset].value_or(0.0f);
    const std::shared_ptr<CDensityField> poField = oCall[m_poWrap]->poField();
    if (!poField)
        return false;

    // No band: an empty field over the input's window, without looking at the axis.
    if (fThickness <= 0 || poField->bIsEmpty())
    {
        // This counts as success: the caller gets a field with the input's window and voxel size
        // but no content, so later steps can still combine with it.
        auto poEmpty = std::make_shared<CDensityField>(poField->oDataWindow(), poField->oVoxelSize());
        poEmpty->Clear(0);
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poEmpty, nullptr));
        return true;
    }

    std::vector<SShellFootprintSample> aSamples;
    std::vector<SShellWallColumn> aColumns;
    unsigned int n = 0;
    if (!bWallColumns(oCall, m_oFootprint, poField, poProgress, aSamples, aColumns, n))
        return false;
    // The two faces of the band. With an offset of 1 and a thickness of 3 they lie 1 and 4 units
    // inside the wall.
    const auto aaO = aaOffsetWall(aColumns, fOffset);
    const auto aaI = aaOffsetWall(aColumns, fOffset + fThickness);

    auto poMesh = std::make_shared<CMeshIOData>();
    // Joins each column to the next one. The bound is written as i + 1 < size so that the unsigned
    // arithmetic cannot wrap on an empty list.
    for (size_t i = 0; i + 1 < aSamples.size(); ++i)
    {
        // Neighbours in the list that belong to different contours must not be bridged. The ring
        // still closes, because each contour ends with its closing sample.
        if (aSamples[i].nContour != aSamples[i + 1].nContour)
            continue;
        const std::vector<V3>&O0 = aaO[i], &O1 = aaO[i + 1], &I0 = aaI[i], &I1 = aaI[i + 1];
        for (unsigned int j = 0; j < n; ++j)
        {
            // Two triangles per cell on each face. The inner face is wound the opposite way to the
            // outer one, so that both face away from the band's interior.
            AddTriangle(poMesh, O0[j], O0[j + 1], O1[j + 1]);
            AddTriangle(poMesh, O0[j], O1[j + 1], O1[j]);
            AddTriangle(poMesh, I0[j + 1], I0[j], I1[j]);
            AddTriangle(poMesh, I0[j + 1], I1[j], I1[j + 1]);
        }
        // Close the band along its upper and lower ends, at points n and 0. With n = 4, one pair
        // of columns gives 16 face triangles and 4 end triangles.
        AddTriangle(poMesh, O0[n], I0[n], I1[n]);
        AddTriangle(poMesh, O0[n], I1[n], O1[n]);
        AddTriangle(poMesh, I0[0], O0[0], O1[0]);
        AddTriangle(poMesh, I0[0], O1[0], I1[0]);
    }
    if (poMesh->aTriangles.empty())
        return false;

    // Voxelizing needs an enclosed volume, so openings left in the mesh are to be closed here,
    // whereas ShellSurface asks to keep them.
    const std::shared_ptr<CAssembly> poAssembly =
        poAssemblyOf(poMesh, poField->oVoxelSize(), strName, poProgress, CAssembly::eOpenMeshClose,
                     CAssembly::eNonManifoldFuzzy);
    if (!poAssembly)
        return false;
    // The band is voxelized over the input's own data window, the region the intersection below
    // compares.
    TYIntegerBox<int> oWindow = poField->oDataWindow();
    std::shared_ptr<CDensityField> poBand = oVoxelizeGeometry(std::make_shared<CAssemblyInstance>(poAssembly),
                                                              &oCall.oRecipe(), poProgress, &oWindow, 0.0f);
    if (!poBand || poBand->bIsEmpty())
        return false;
    // Flat triangles between columns cut across a concave wall and so reach outside the object.
    // Intersecting with the input removes those parts, which is why this follows the voxelization.
    if (!poBand->bBooleanOperation(poField, BOOLEAN_INTERSECTION, true))
        return false;
    // Reached only with a band that had content before the intersection; earlier failures return
    // without assigning a result.
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poBand, nullptr));
    return true;
}

// ---- ShellSurface ----

TShaperParameterList CShellSurface::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

QString CShellSurface::strDescription()
{
    return YTr("Returns the side-wall surface of the cylindrical shell footprint of `denWrapAround` as an "
               "open mesh - a single ribbon spanning each perimeter point's vertical extent, offset inward "
               "from the wrapped surface by `fOffset` (0 yields the outer side wall flush with the input). "
               "No top/bottom rims, no opposite wall, no voxelization.\nUses the same unwrapping as "
               "`ShellSolid`/`ShellLattice`/`ShellBoundary`; with matching footprint parameters the surface "
               "at `fOffset` = d coincides with the inner face of a `ShellSolid` band of thickness d.") +
           strParameterLines() + QStringLiteral("\n");
}

bool CShellSurface::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const QString& strName = oCall.strShaper();
    const float fOffset = oCall[m_fOffset];
    const std::shared_ptr<CDensityField> poField = oCall[m_poWrap]->poField();
    // Unlike ShellSolid, which returns an empty field for an empty input, this ends with an error
    // message, since there is no surface to return.
    if (!poField || poField->bIsEmpty())
    {
        YSetError(strName + YTr(": input 'denWrapAround' is empty."));
        return false;
    }

    std::vector<SShellFootprintSample> aSamples;
    std::vector<SShellWallColumn> aColumns;
    unsigned int n = 0;
    if (!bWallColumns(oCall, m_oFootprint, poField, poProgress, aSamples, aColumns, n))
        return false;
    // A single set of offset columns is enough, as the ribbon has one face and no thickness.
    const auto aaS = aaOffsetWall(aColumns, fOffset);

    auto poMesh = std::make_shared<CMeshIOData>();
    for (size_t i = 0; i + 1 < aSamples.size(); ++i)
    {
        // No ribbon between the last column of one contour and the first of the next.
        if (aSamples[i].nContour != aSamples[i + 1].nContour)
            continue;
        const std::vector<V3>&S0 = aaS[i], &S1 = aaS[i + 1];
        for (unsigned int j = 0; j < n; ++j)
        {
            // Same corner order as the inner face in ShellSolid, so with the offset equal to that
            // band's inner depth the triangles match in position and in facing. Each pair of
            // columns gives 2 * n triangles and no end strips.
            CShellSolid::AddTriangle(poMesh, S0[j + 1], S0[j], S1[j]);
            CShellSolid::AddTriangle(poMesh, S0[j + 1], S1[j], S1[j + 1]);
        }
    }
    if (poMesh->aTriangles.empty())
        return false;
    // The ribbon has free edges along its top and bottom by design, so the open mesh must be kept;
    // closing it would add the rims this shaper leaves out.
    const std::shared_ptr<CAssembly> poAssembly =
        poAssemblyOf(poMesh, poField->oVoxelSize(), strName, poProgress, CAssembly::eOpenMeshKeep,
                     CAssembly::eNonManifoldKeep);
    if (!poAssembly)
        return false;
    oCall.bAssignReturn(0, std::make_shared<CAssemblyInstance>(poAssembly));
    return true;
}

// ---- ShellBoundary ----

TShaperParameterList CShellBoundary::aGetReturns()
{
    // The first lattice is the lower boundary and the second the upper one; bRun assigns them by
    // the same indices.
    return {std::make_shared<CLatticeParameter>(QString()), std::make_shared<CLatticeParameter>(QString())};
}

QString CShellBoundary::strDescription()
{
    return YTr("Extracts the boundary of the cylindrical shell of `denWrapAround`.") + strParameterLines() +
           QStringLiteral("\n");
}

bool CShellBoundary::bRun(const CCall& oCall, IYActionProgress*)
{
    unsigned int nAxis = 2;
    EYSignedAxis eSeam = eYSignedAxisPosX;
    if (!m_oFootprint.bAxes(oCall, QStringLiteral("Shell Boundary"), &nAxis, &eSeam))
        return false;
    std::vector<float> afPerimeters;
    std::vector<SShellFootprintSample> aSamples;
    // Here the last argument comes from the caller's tolerance parameter, while bWallColumns
    // passes a fixed 0.02.
    GenerateShellFootprint(&afPerimeters, &aSamples, oCall[m_poWrap]->poField(), int(nAxis), eSeam,
                           m_oFootprint.fUpper(oCall), m_oFootprint.fLower(oCall), oCall[m_fTolerance]);
    if (afPerimeters.empty())
        return false;

    auto poLower = std::make_shared<CLattice>(), poUpper = std::make_shared<CLattice>();
    for (const auto& po : {poLower, poUpper})
    {
        // One entry per sample is enough: a contour of 5 samples gives 4 nodes and 4 beams in each
        // lattice, because the closing sample adds a beam but no node.
        po->m_aNodes.reserve(aSamples.size());
        po->m_aBeams.reserve(aSamples.size());
    }
    const auto fnBeam = [](CLattice& o, uint32_t a, uint32_t b)
    {
        CLattice::SBeam oBeam;
        oBeam.nStartNode = a;
        oBeam.nEndNode = b;
        // The radii are read from the nodes, so both nodes must be in the lattice before their
        // beam is added.
        oBeam.fStartRadius = o.m_aNodes[a].fRadius;
        oBeam.fEndRadius = o.m_aNodes[b].fRadius;
        oBeam.bStartRounded = oBeam.bEndRounded = 1;
        o.m_aBeams.push_back(oBeam);
    };
    const auto fnNode = [nAxis](CLattice& o, const TY2Vector<float>& p, float fHeight, const V3& vecNormal)
    {
        CLattice::SNode oNode;
        // The samples are in the frame of the shell axis, with the height along that axis, and are
        // converted to world coordinates here.
        oNode.vecPosition = vecShellFrameToWorld(int(nAxis), p.x, p.y, fHeight);
        oNode.vecNormal = vecNormal;
        o.m_aNodes.push_back(oNode);
    };
    // Index of the current contour's first node. One index serves both lattices, because nodes are
    // always added to them in pairs.
    uint32_t nContourFirst = 0;
    for (size_t i = 0; i < aSamples.size(); ++i)
    {
        const SShellFootprintSample& s = aSamples[i];
        // The last sample of a contour repeats its start, so it is recognised by being followed by
        // another contour or by nothing.
        const bool bClosing = i + 1 == aSamples.size() || aSamples[i + 1].nContour != s.nContour;
        const uint32_t nNew = uint32_t(poLower->m_aNodes.size());
        if (bClosing)
        {
            // Links the last node back to the first instead of adding a second node at the same
            // place. A contour that consists of its closing sample alone has no nodes yet and is
            // passed over.
            if (nNew > nContourFirst)
            {
                fnBeam(*poLower, nNew - 1, nContourFirst);
                fnBeam(*poUpper, nNew - 1, nContourFirst);
            }
            // The next contour's nodes start here.
            nContourFirst = nNew;
            continue;
        }
        // Moves the outline point inward by the depth measured at that end, which puts the node on
        // the wall's rim. Lower and upper ends have their own depth, height and normal.
        fnNode(*poLower, s.vecPosition2D - s.vecNormal2D * s.fLowerDepth, s.fLowerHeight, s.vecLowerNormal);
        fnNode(*poUpper, s.vecPosition2D - s.vecNormal2D * s.fUpperDepth, s.fUpperHeight, s.vecUpperNormal);
        // Chains the node to the one before it in the same contour. The test for i > 0 comes
        // first, so that no sample before the list is read.
        if (i > 0 && aSamples[i - 1].nContour == s.nContour)
        {
            fnBeam(*poLower, nNew - 1, nNew);
            fnBeam(*poUpper, nNew - 1, nNew);
        }
        else
            nContourFirst = nNew;
    }
    // The lists were filled directly, so cached data must be dropped before the lattices are
    // handed over.
    poLower->InvalidateCaches();
    poUpper->InvalidateCaches();
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(poLower));
    oCall.bAssignReturn(1, std::make_shared<CLatticeInstance>(poUpper));
    return true;
}

} // namespace Kv
