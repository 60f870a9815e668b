// What the user-interface checks of the test app need of C++: where an element lies on the
// screen (for xdotool), the colour the root element shows at an element's centre (its
// frame buffer, as painted), and the image plane's allowed transforms, which no export reads.

#include "FlatInterface/UIHandle.h"
#include "ProjectDisplay/ImageWidget.h"
#include "RootElement.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <cstring>

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

using namespace Kv::FlatInterface;

namespace
{

// The element's centre in root pixels; false when the path names nothing.
bool bCentre(const char* szPath, QPoint& oCentre)
{
    YRootElement* poRoot = YRootElement::m_poRoot;
    YElement* po = poRoot ? poRoot->poFindByPath(QString::fromUtf8(szPath)) : nullptr;
    if (!po)
        return false;
    const TYElementRect r = po->poParent() ? po->poParent()->LocalToAbsoluteRect(po->oRect()) : po->oRect();
    oCentre = QPoint((r.vecMin.x + r.vecMax.x) / 2, (r.vecMin.y + r.vecMax.y) / 2);
    return true;
}

} // namespace

// The screen position of the element's centre plus the offset, in piXY; false when it is not
// found.
FLAT_TEST bool FlatTest_bScreenPoint(const char* szPath, int iDx, int iDy, int* piXY)
{
    bool bFound = false;
    OnMainThread(
        [&]
        {
            QPoint o;
            if (!bCentre(szPath, o))
                return;
            const QPoint oScreen = YRootElement::m_poRoot->mapToGlobal(o + QPoint(iDx, iDy));
            piXY[0] = oScreen.x();
            piXY[1] = oScreen.y();
            bFound = true;
        });
    return bFound;
}

// "#rrggbb" of the root's frame buffer at the element's centre; empty when it is not found.
FLAT_TEST char* FlatTest_strColorAt(const char* szPath)
{
    QString str;
    OnMainThread(
        [&]
        {
            QPoint o;
            if (!bCentre(szPath, o))
                return;
            const QImage oFrame = YRootElement::m_poRoot->grabFramebuffer();
            const qreal dRatio = oFrame.devicePixelRatio();
            str = QColor(oFrame.pixel(int(o.x() * dRatio), int(o.y() * dRatio))).name();
        });
    const QByteArray ab = str.toUtf8();
    char* sz = static_cast<char*>(std::malloc(size_t(ab.size()) + 1));
    std::memcpy(sz, ab.constData(), size_t(ab.size()) + 1);
    return sz;
}

// Bits of the image plane's allowed transforms: 1 rotation, 2 translation, 4 scaling; -1 for
// a handle that holds no image plane.
FLAT_TEST int FlatTest_nAllowedTransforms(void* pWidget)
{
    const std::shared_ptr<Kv::CImageWidget> po = poObjectOf<Kv::CImageWidget>("FlatTest_nAllowedTransforms", pWidget);
    if (!po)
        return -1;
    std::lock_guard oLock(po->m_oMutex);
    return (po->m_bAllowRotation ? 1 : 0) | (po->m_bAllowTranslation ? 2 : 0) | (po->m_bAllowScaling ? 4 : 0);
}
