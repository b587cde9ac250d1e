#pragma once
// The line consumer's way for a "snap" line: read straight into a record, fixed up and published.
#include <string_view>

namespace corvane {

// Accepts a line that decodes cleanly as a snapshot (as decodeSnapshotLine does) with its type "snap";
// false, with nothing published, when it does not and the tree has to decide.
bool acceptSnapshotLine(std::string_view line);

}  // namespace corvane
