#pragma once

// The one mesh every mesher of density fields answers with (the engine's dual contouring and
// the OpenVDB bridge alike): it owns its vertex and triangle lists and shows them to writers
// and users as one mesh view. It reads as the pair of lists too (std::get<0> the vertices,
// std::get<1> the triangles, and structured bindings), the form the contourer fills.

#include "Memory/DefaultInitAllocator.h"
#include "Mesh/MeshView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kv
{

// A contouring's lists are sized once and then filled on several threads: resizing them
// leaves the new elements unwritten.
using TContourVertices = std::vector<std::array<float, 3>, CDefaultInitAllocator<std::array<float, 3>>>;
using TContourTriangles =
    std::vector<std::array<uint32_t, 3>, CDefaultInitAllocator<std::array<uint32_t, 3>>>;

class CFieldMesh : public std::tuple<TContourVertices, TContourTriangles>
{
public:
    using TLists = std::tuple<TContourVertices, TContourTriangles>;
    using TLists::TLists;
    CFieldMesh() = default;
    CFieldMesh(TLists&& oLists) : TLists(std::move(oLists)) {}

    TContourVertices& aVertices() { return std::get<0>(*this); }
    const TContourVertices& aVertices() const { return std::get<0>(*this); }
    TContourTriangles& aTriangles() { return std::get<1>(*this); }
    const TContourTriangles& aTriangles() const { return std::get<1>(*this); }
    // Faces of four corners a mesher was asked to keep whole (SMeshing::bKeepQuads), beside
    // the triangles; the view shows the triangles only.
    std::vector<std::array<uint32_t, 4>>& aQuads() { return m_aQuads; }
    const std::vector<std::array<uint32_t, 4>>& aQuads() const { return m_aQuads; }

    // Valid while this mesh lives and is not changed.
    CMeshView oView() const { return CMeshView(aVertices(), aTriangles()); }

private:
    std::vector<std::array<uint32_t, 4>> m_aQuads;
};

} // namespace Kv

// The pair of lists, for structured bindings.
template <> struct std::tuple_size<Kv::CFieldMesh> : std::integral_constant<std::size_t, 2>
{
};
template <std::size_t I>
struct std::tuple_element<I, Kv::CFieldMesh> : std::tuple_element<I, Kv::CFieldMesh::TLists>
{
};
