/*
 * Turns a bundle path into a loaded module and a class name into one of its audio classes. Both
 * functions report trouble through the failure argument and an empty result, and leave the failure
 * untouched on success.
 */
#include "bundleloader.h"

#include "lettercase.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <filesystem>

namespace Pelmora::render {

VST3::Hosting::Module::Ptr loadBundle (const std::string& bundlePath, ToolFailure& failure)
{
    std::error_code error;
    // With the error code overload an unreadable path counts as no bundle instead of throwing.
    if (!std::filesystem::is_directory (bundlePath, error))
    {
        failure = {kExitNoBundle, "no bundle at " + bundlePath};
        return nullptr;
    }
    std::string loadError;
    auto module = VST3::Hosting::Module::create (bundlePath, loadError);
    if (!module)
        failure = {kExitBundleNotLoadable, "cannot load " + bundlePath + ": " + oneLine (loadError)};
    return module;
}

std::optional<VST3::Hosting::ClassInfo> findAudioClass (const VST3::Hosting::PluginFactory& factory,
                                                        const std::string& className, const std::string& bundlePath,
                                                        ToolFailure& failure)
{
    // The exact name first, then the same name in other letter case.
    std::string available;
    std::optional<VST3::Hosting::ClassInfo> sameIgnoringLetterCase;
    for (const auto& classInfo : factory.classInfos ())
    {
        if (classInfo.category () != kVstAudioEffectClass)
            continue;
        // An exact match wins even after a looser one was noted: with classes "Lead" and "lead",
        // asking for "lead" gives the second, while "LEAD" gives the first.
        if (classInfo.name () == className)
            return classInfo;
        if (!sameIgnoringLetterCase && sameIgnoringCase (classInfo.name (), className))
            sameIgnoringLetterCase = classInfo;
        // Collected only for the failure text, quoted and separated by commas.
        available += (available.empty () ? "\"" : ", \"") + classInfo.name () + "\"";
    }
    if (sameIgnoringLetterCase)
        return sameIgnoringLetterCase;
    failure = {kExitUnknownClass,
               "no class \"" + className + "\" in " + bundlePath +
                   (available.empty () ? " (it has no audio classes)" : " (its classes: " + available + ")")};
    return std::nullopt;
}

} // namespace Pelmora::render
