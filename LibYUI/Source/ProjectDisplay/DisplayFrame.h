#pragma once

// What one frame of the project display carries from its start to its end.

#include "DensityField/DensityField.h"
#include "Math/IntegerBox.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "SparseField/8BitColorField.h"
#include "Viewport/Camera.h"

#include <memory>
#include <vector>

namespace Kv
{

struct CProjectDisplay::SFrame
{
    // Target rectangle in window pixels (y upwards) and the render size W x H = target / d.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int W = 1, H = 1;
    float d = 1;
    bool bReduced = false;
    int aiSavedViewport[4] = {0, 0, 0, 0};
    // The toolkit's clip and blending, given back at the end of the frame.
    int aiSavedScissor[4] = {0, 0, 0, 0};
    bool bSavedScissor = false;
    bool bSavedBlend = false;
    // The shown fields (at most eight) and the state per field: 0 meshes, 1 field shown as
    // meshes, 2 volume, 3 volume with colour.
    std::vector<std::shared_ptr<CDensityField>> apoFields;
    std::vector<std::shared_ptr<C8BitColorField>> apoColorFields;
    std::vector<int> aiStates;
    TYIntegerBox<int> oUnion;
    CCamera oCamera;
    TY3Vector<float> vecVolumeAlbedo{0.5f, 0.5f, 0.5f};
    bool bHasMaterial = false;
    float fMetallic = 0, fRoughness = 0.5f, fTransparency = 0;
    TY3Vector<float> vecPrintVolume{0, 0, 0};
};

} // namespace Kv
