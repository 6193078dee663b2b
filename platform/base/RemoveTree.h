#pragma once

namespace platform {

// Removes name inside the folder parentFd and, for a real folder, everything in it, however
// deep. A link is an entry like any other file: it is unlinked, its target is never touched. A
// folder of ours that we may not read or write (mode 000) is given back its owner's rights first.
// Meant for folders only this user can write to: the private temporary folder and its parts.
void RemoveTree(int parentFd, const char* name);

} // namespace platform
