#pragma once

// One step of a recipe: a command whose name is a registered shaper's, with the facts about
// that shaper the recipe's run and its cache hash need, taken when the step is made.

#include "Framework/Shaper.h"
#include "Runtime/Command.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class IYActionProgress;

namespace Kv
{

class CProjectFileReader;
class CProjectFileWriter;
class CRecipe;
class IOperand;
class IShaper;

class CRecipeStep
{
public:
    // Looks the command's name up among the registered shapers. An unknown name gives
    // shaper type 0, empty signature and return types, and a hash over the voxel size.
    explicit CRecipeStep(const YCommand& oCommand);
    virtual ~CRecipeStep();

    const YCommand& oCommand() const { return m_oCommand; }
    // 0 when no shaper of the command's name is registered.
    EShaperType eShaperType() const { return m_eShaperType; }
    // Whether the recipe's voxels per unit enter the step's cache hash: the shaper takes
    // or returns a density field.
    bool bHashVoxelSize() const { return m_bHashVoxelSize; }
    const QString& strSignature() const { return m_strSignature; }
    const QString& strReturnTypes() const { return m_strReturnTypes; }

    // Binds the command to the shaper's signature once, keeping the bound call for the runs;
    // false after the binding's message (the step is then not to be run). A step that is
    // never bound here binds at each run.
    bool bBind();

    // Runs the step's shaper once on the recipe: resolves the command ("$" arguments from
    // the global variables) and produces the result, which the shaper assigns to the stored
    // operands. The call bound by bBind serves when resolving changed nothing; otherwise the
    // resolved command is bound in a fresh call environment. The step's shaper, made when
    // the step was, runs every time (a run that finds it busy on another thread makes its
    // own). Unknown and non-filter shapers and binding failures are reported and do nothing.
    void Execute(CRecipe* poRecipe, std::map<QString, std::shared_ptr<IOperand>>& oStoredOperands,
                 IYActionProgress* poProgress) const;

    // The command's estimated bytes plus the step's own.
    uint64_t lnApproxRAMUsage() const;

    // The empty element "Step" with the command as statement text; always true
    // (RecipeXml.cpp). False stops the recipe's writer, and the save with it.
    virtual bool bWriteXml(CProjectFileWriter& oWriter) const;
    // Reads the "Step" element the reader is on, to its end. Empty without a "command" or
    // when its text is no statement. A step read back knows only its shaper's kind; the
    // run binds against the shaper itself.
    static std::shared_ptr<CRecipeStep> poReadXml(CProjectFileReader& oReader);

private:
    // A step that knows only its shaper's kind (read back from a file).
    CRecipeStep(const YCommand& oCommand, EShaperType eShaperType, std::shared_ptr<IShaper> poShaper)
        : m_oCommand(oCommand), m_eShaperType(eShaperType), m_poShaper(std::move(poShaper))
    {
    }

    YCommand m_oCommand;
    EShaperType m_eShaperType = EShaperType(0);
    bool m_bHashVoxelSize = true;
    QString m_strSignature;
    QString m_strReturnTypes;
    // The shaper every run uses; null for an unknown name.
    std::shared_ptr<IShaper> m_poShaper;
    // Held by the run that uses m_poShaper.
    mutable std::mutex m_oShaperMutex;
    // The call as bBind bound it (variables of the parameters and return slots).
    std::shared_ptr<const YEnvironment> m_poBoundCall;
};

} // namespace Kv
