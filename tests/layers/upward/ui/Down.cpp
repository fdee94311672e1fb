// Runs down only: the windows include every layer below them, in either spelling.
#include "app/App.h"
#include "core/ProcessManager.h"
#include "service/ManageNetWork.h"
#include <platform/Process.h>
#include <service/records/NodeListResult.h>
