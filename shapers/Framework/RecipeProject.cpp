#include "Framework/RecipeProject.h"

#include <atomic>

namespace Kv
{

namespace
{

// Installed once while the library loads and read from any thread afterwards.
std::atomic<IRecipeProject*> s_poProject{nullptr};

} // namespace

IRecipeProject* IRecipeProject::poGlobal()
{
    return s_poProject.load(std::memory_order_acquire);
}

void IRecipeProject::Install(IRecipeProject* poProject)
{
    s_poProject.store(poProject, std::memory_order_release);
}

} // namespace Kv
