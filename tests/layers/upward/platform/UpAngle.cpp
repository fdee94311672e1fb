// Runs up, spelled with angle brackets: the operating-system layer includes the application core.
#include <string>

#include <app/App.h>
