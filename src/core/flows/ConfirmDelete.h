#pragma once

namespace bw {

// The question before descriptions are deleted, through the active Prompter: true for Yes.
bool confirmDeleteDescriptions();

} // namespace bw
