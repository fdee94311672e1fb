// The program: the application core's entry function with the layers that are built.
#include "app/Entry.h"

int main(int argc, char** argv)
{
    EntryHooks hooks;
    return VelmorMain(argc, argv, hooks);
}
