/*
 * Finds a mesh's position in the assembly by comparing addresses, so an equal copy held elsewhere
 * is not recognised and ends in the assertion failure.
 */
#include "quenta/fcm/mesh_assembly.h"

#include "quenta/util/logging.h"

namespace quenta::fcm
{

template <std::size_t D> std::uint64_t MeshAssembly<D>::index_of(const SparseGridMesh<D>& mesh) const
{
    std::uint64_t i = 0;
    while (i < meshes_.size() && &meshes_[i] != &mesh)
    {
        ++i;
    }
    if (!(i < meshes_.size()))
    {
        util::assertion_failed("iterator < end()", "mesh is not part of the assembly");
    }
    return i;
}

template class MeshAssembly<2>;
template class MeshAssembly<3>;

} // namespace quenta::fcm
