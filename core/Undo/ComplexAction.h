#pragma once

// An action made of sub-actions, run in order and restored in reverse; each sub-action's
// progress fills a range of the whole in proportion to its weight.

#include "Undo/Action.h"

#include <memory>
#include <vector>

class YComplexAction : public YAction
{
public:
    struct SActionRef
    {
        std::shared_ptr<YAction> poAction;
        float fWeight = 0.0f;
    };

    explicit YComplexAction(const QString& strName) : YAction(strName) {}

    // Appends a sub-action; the complex action is undoable once any sub-action is.
    void AddAction(std::shared_ptr<YAction> poAction, float fWeight);

    bool bUndoable() const override { return m_bUndoable; }
    void Prepare(IYActionProgress* poProgress) override;
    void Perform(IYActionProgress* poProgress) override;
    void Restore(IYActionProgress* poProgress) override;
    uint64_t lnApproxRAMUsage() const override;

    const std::vector<SActionRef>& aActions() const { return m_aActions; }

private:
    std::vector<SActionRef> m_aActions;
    bool m_bUndoable = false;
    float m_fTotalWeight = 0.0f;
    bool m_bRestored = false; // a redo after a restore has no preparation half
};
