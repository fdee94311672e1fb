#pragma once

// The application's identity on the desktop, "com.orvanta.velmor". Raises a failure report
// when the system refuses it.
void SetAppUserModelId();
