// Runs sideways: the core control includes the service client.
#include "service/ManageNetWork.h"
