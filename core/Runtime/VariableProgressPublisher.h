#pragma once

// Mirrors progress into a global variable (for example "Export.fDecimationProgress") so that
// widgets bound to it show it, at most about 200 updates per operation.

#include "Runtime/ActionProgress.h"

#include <QString>

class CVariableProgressPublisher : public IYActionProgress
{
public:
    // Sets the variable (made when absent) to 0, with a message.
    CVariableProgressPublisher(const QString& strVariableName, IYActionProgress* poParent = nullptr);
    virtual ~CVariableProgressPublisher() = default;

    // Passes the fraction on, then publishes it when it is at least 0.005 above the last
    // one published, or when it reaches 1.
    void ActionProgress(float fFraction) override;
    bool bAbortAction() const override;
    void SetProgressText(const QString& strText) override;

    // Sets value 0 of the variable to fFraction, with a message.
    void Publish(float fFraction);
    float fLastPublished() const { return m_fLastPublished; }

private:
    IYActionProgress* m_poParent;
    QString m_strVariableName;
    float m_fLastPublished = 0.0f;
};
