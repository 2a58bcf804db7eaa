// The bundle pelmora-render uses without --bundle: the one beside it in the
// layout it was installed in, or, run from its build folder, the bundle of
// that build.
//   <prefix>/bin/pelmora-render         -> <prefix>/lib/vst3/Pelmora.vst3
//   ~/.local/bin/pelmora-render         -> ~/.vst3/Pelmora.vst3
//   <build>/bin/pelmora-render          -> the build's bundle
#pragma once

#include <string>

namespace Pelmora::render {

// builtBundle is the build's bundle, the answer when the program runs from
// its build folder (builtProgramFolder) or no installed bundle is found.
std::string defaultBundlePath (const std::string& builtBundle, const std::string& builtProgramFolder);

} // namespace Pelmora::render
