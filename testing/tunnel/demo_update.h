#pragma once
// What the demo service offers as an update: the beta manifest of version 9.21, its signature
// when the demo folder holds a manifest key (manifest-key.pem, an Ed25519 private key in PEM),
// and its "installer", a small script that notes in the demo folder that it ran, padded so that
// its download takes long enough to watch.

#include <string>

#include "testing/service/stand_in_service.h"

namespace vamu::testing {

void answerUpdatePaths(StandInService& service, const std::string& folder);

}  // namespace vamu::testing
