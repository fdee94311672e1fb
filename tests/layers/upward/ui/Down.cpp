// Runs down only: the windows include every layer below them.
#include "app/App.h"
#include "core/ProcessManager.h"
#include "service/ManageNetWork.h"
