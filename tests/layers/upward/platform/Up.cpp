// Runs up: the operating-system layer includes the application core.
#include "app/App.h"
