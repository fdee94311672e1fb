/*
 * Adds the four custom window and skin classes to the factory registry that the toolkit uses when
 * it builds objects from layout XML.
 */
#include "UserObjectRegister.h"

#include "StabtypeControl.h"
#include "ui/toolkit/RadioBox.h"
#include "ui/toolkit/ShellNotifyIcon.h"
#include "ui/toolkit/SkinVScrollbar.h"

void SUserObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr* registry)
{
    registry->TplRegisterWindow<SRadioBox2>(false);
    registry->TplRegisterWindow<StabtypeControl>(false);
    registry->TplRegisterSkin<SSkinVScrollbar>("scrollbar", false);
    registry->TplRegisterWindow<SShellNotifyIcon>(false);
}
