#pragma once
// One instance per logon session. The first start owns the instance; a later one asks it to
// restore its window and ends.

#include <functional>
#include <memory>

namespace vamu::host {

class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
    // Called when a later start asks this instance to show its window.
    virtual void onRestoreRequested(std::function<void()> restore) = 0;
};

// The claim when this process is the first instance; nullptr when another instance runs, after
// it was asked to restore its window.
std::unique_ptr<InstanceClaim> claimInstance();

// Whether an instance already runs (without claiming anything).
bool instanceRunning();

}  // namespace vamu::host
