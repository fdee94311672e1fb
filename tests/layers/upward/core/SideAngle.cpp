// Runs sideways, spelled with angle brackets: the core control includes the service client.
#include <service/ManageNetWork.h>
