#pragma once

namespace corvane::plugin::scripts {

// Fills the script hooks (the two scripts and their storage polls), the head anchors of frame section 16,
// the prompts of section 18 with their routines in game control and the prompt removal of slow frames.
// Run by the plug-in's init after game control's step; running it again changes nothing.
void install();

}  // namespace corvane::plugin::scripts
