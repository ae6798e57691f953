#pragma once
// Containment of the helper processes the app library starts: they must end with the host,
// however the host ends.

namespace vamu::host {

// Places this process where its children die with it. True on success; called once.
bool containChildren();

}  // namespace vamu::host
