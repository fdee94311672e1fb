#include "Static.h"

SStatic::SStatic()
{
    SetDefaultTextFormat(Qt::AlignLeft | Qt::AlignVCenter, true);
    SetMsgTransparent(true);
}
