#pragma once
// AddStandardSystems: adds every engine system once, in frame order.

namespace skarvel {

// Adds every engine system, once, in frame order:
//   content (resource cache reset, JSON scenes), audio, render, ui (layout and tints), physics,
//   input, net.
// This is the order the programs had when each system library added itself while loading; within
// one frame phase only input and net share a hook (PollEvents), and input goes first. A program
// or test that links only some of these libraries calls their Add…System functions in this order.
// Calling it again is harmless.
void AddStandardSystems();

}  // namespace skarvel
