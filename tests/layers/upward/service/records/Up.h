#pragma once

// Runs up: the records include the application core, which owns them.
#include "app/App.h"
