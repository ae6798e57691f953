#include <sys/prctl.h>

#include "host/facilities/containment.h"

namespace vamu::host {

bool containChildren() {
    // Children get a parent-death signal when started (see ChildProcess). As a subreaper the
    // host also inherits whatever they leave behind, so nothing escapes to init while it runs.
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

}  // namespace vamu::host
