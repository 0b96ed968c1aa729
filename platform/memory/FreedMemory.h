#pragma once

// Memory that a large step freed stays with the process while its pages
// hold a few live blocks among the freed ones, and counts against it until
// the process ends. Handing the wholly free pages back lets the next step
// grow from a smaller footprint.
namespace Qivx::Platform {

// Gives the pages that hold no live block back to the system. Walks the
// whole heap: call it after a step that freed much, not in a loop. Does
// nothing where the allocator offers no such thing.
void ReturnFreedMemory();

} // namespace Qivx::Platform
