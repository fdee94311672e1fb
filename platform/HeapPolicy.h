#pragma once

namespace platform {

// The program's heap policy, set once at start-up before any other thread runs: two heaps
// at most (the C library otherwise keeps one per thread that ever allocated, each at its
// own high-water mark), and blocks of 128 KiB and more always mapped on their own, so that
// freeing a large buffer gives it straight back to the system.
void BoundHeap();

// Gives the free memory of the heaps back to the system. Called when a worker that ran a
// task goes idle; does nothing unless BoundHeap has set the policy up.
void ReturnFreeHeap();

} // namespace platform
