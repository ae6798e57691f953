#pragma once
#include <sys/types.h>

namespace vamu::host {
// The user whose session this is: the one who asked pkexec for the elevated copy, or else the
// real user.
uid_t logonUser();
}  // namespace vamu::host
