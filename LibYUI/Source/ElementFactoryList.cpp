// The one list of the engine's element factories. Each factory registers when it is
// constructed, and objects of one file are constructed in the order they are defined here:
// this list is the order in which the factories are asked for a UI XML tag. Keep it in this
// order, adding each class's factory at its place when the class arrives:
//
//   Panel, Label, TextBox, Button, Toggle, EditBox, ComboBox, Slider, ScrollBar, ProgressBar,
//   BusySpinner, ButtonBar, Grid, Arrow, InfoTooltip, ProjectDisplay, CoordinateSystem
//
// The objects live in the engine library itself, never in a static archive, whose unused
// objects the linker would drop with their registration.

#include "ElementFactory.h"
#include "ProjectDisplay/CoordinateSystem.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Widgets/Arrow.h"
#include "Widgets/BusySpinner.h"
#include "Widgets/Button.h"
#include "Widgets/ButtonBar.h"
#include "Widgets/ComboBox.h"
#include "Widgets/EditBox.h"
#include "Widgets/Grid.h"
#include "Widgets/InfoTooltip.h"
#include "Widgets/Label.h"
#include "Widgets/Panel.h"
#include "Widgets/ProgressBar.h"
#include "Widgets/ScrollBar.h"
#include "Widgets/Slider.h"

namespace
{

YPanel::CFactory s_oPanelFactory("Panel");
YLabel::CFactory s_oLabelFactory("Label");
YTextBox::CFactory s_oTextBoxFactory("TextBox");
YButton::CFactory s_oButtonFactory("Button");
YToggle::CFactory s_oToggleFactory("Toggle");
YEditBox::CFactory s_oEditBoxFactory("EditBox");
YComboBox::CFactory s_oComboBoxFactory("ComboBox");
YSlider::CFactory s_oSliderFactory("Slider");
YScrollBar::CFactory s_oScrollBarFactory("ScrollBar");
YProgressBar::CFactory s_oProgressBarFactory("ProgressBar");
YBusySpinner::CFactory s_oBusySpinnerFactory("BusySpinner");
YButtonBar::CFactory s_oButtonBarFactory("ButtonBar");
YGrid::CFactory s_oGridFactory("Grid");
YArrow::CFactory s_oArrowFactory("Arrow");
YInfoTooltip::CFactory s_oInfoTooltipFactory("InfoTooltip");
Kv::CProjectDisplay::CFactory s_oProjectDisplayFactory;
Kv::CCoordinateSystem::CFactory s_oCoordinateSystemFactory;

} // namespace
