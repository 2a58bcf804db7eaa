// The fake unit's parameter tree, built from its configuration.
#pragma once

#include "fakeunitconfig.h"

#include "platform/auparametertree.h"

namespace Pelmora::FakeUnits {

// The configured parameters in one flat tree, or nil without a tree. With
// nonParameterPositions, allParameters also gives objects that are not
// parameters at those indexes, as a careless unit might.
platform::StrongRef<platform::AUParameterTree> makeFakeParameterTree (const FakeUnitConfig& config);

} // namespace Pelmora::FakeUnits
