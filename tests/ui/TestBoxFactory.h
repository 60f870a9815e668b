#pragma once

// A factory for test elements (UITest::CBox) under tags that no engine element uses, built
// the way UI XML elements are built: styled attributes, the common attributes, then child
// elements offered to the root's vocabulary first and to the registered factories next.
// Factories register for the life of the process, so each tag gets one static object.

#include "ElementFactory.h"
#include "UIHarness.h"

#include <QXmlStreamReader>

namespace UITest
{

class CBoxFactory : public YElement::CFactory
{
public:
    explicit CBoxFactory(const char* szTag) : m_strTag(QString::fromUtf8(szTag)) {}

    std::shared_ptr<YElement> poCreateElement(QXmlStreamReader& oReader, YElement* poParent) override
    {
        if (oReader.name() != m_strTag)
            return nullptr;
        ++m_nCreated;
        QXmlStreamAttributes oAttributes = oReader.attributes();
        poParent->ApplyStyle(oAttributes);
        auto po = std::make_shared<CBox>(poParent, oAttributes);
        po->SetClassName(m_strTag);
        po->SetStoredAttributes(oReader.attributes());
        po->ParseCommonAttributes(oAttributes);
        if (oAttributes.hasAttribute(QStringLiteral("fill")))
            po->m_clrFill = QColor(oAttributes.value(QStringLiteral("fill")).toString());
        while (oReader.readNextStartElement())
        {
            if (po->bHandleSpecialChild(oReader, po.get()))
                continue;
            if (std::shared_ptr<YElement> poChild = YElement::CFactory::poCreate(oReader, po.get()))
                po->AddChild(poChild);
            else
                oReader.skipCurrentElement();
        }
        return po;
    }

    QString m_strTag;
    int m_nCreated = 0;
};

// "TestBox" makes test boxes; a second factory of that tag registered later never wins.
inline CBoxFactory s_oTestBoxFactory("TestBox");
inline CBoxFactory s_oLaterTestBoxFactory("TestBox");

} // namespace UITest
