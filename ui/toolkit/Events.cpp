/*
 * Records the sender and copies its id and name; a null sender clears both.
 */
#include "Events.h"

#include "Window.h"

void WindowEventArgs::SetSender(SWindow* window)
{
    sender = window;
    idFrom = window ? window->GetID() : 0;
    nameFrom = window ? window->GetName() : QString();
}
