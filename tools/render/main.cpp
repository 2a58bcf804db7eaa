// pelmora-render: loads a VST3 bundle, lists its factory and classes, and
// creates and initializes one instance of each audio class.
//
//   pelmora-render [BUNDLE]     BUNDLE defaults to the Pelmora.vst3 of this build

#include "bundlereport.h"
#include "instanceprobe.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
constexpr int kExitNoBundle = 3;
constexpr int kExitBundleNotLoadable = 4;
constexpr int kExitInstanceFailed = 5;

constexpr const char* kProgramName = "pelmora-render";

void printUsage (std::ostream& out)
{
    out << "usage: " << kProgramName << " [BUNDLE]\n"
        << "  BUNDLE  a .vst3 bundle folder (default: " << PELMORA_BUNDLE_PATH << ")\n";
}

// The SDK's loader reports dlopen errors over two lines; one line reads better.
std::string oneLine (std::string text)
{
    while (!text.empty () && text.back () == '\n')
        text.pop_back ();
    std::replace (text.begin (), text.end (), '\n', ' ');
    return text;
}

int fail (int exitCode, const std::string& message)
{
    std::cerr << kProgramName << ": " << message << "\n";
    return exitCode;
}

} // namespace

int main (int argc, char* argv[])
{
    std::string bundlePath = PELMORA_BUNDLE_PATH;
    if (argc > 2)
    {
        printUsage (std::cerr);
        return kExitUsage;
    }
    if (argc == 2)
    {
        const std::string argument = argv[1];
        if (argument == "-h" || argument == "--help")
        {
            printUsage (std::cout);
            return kExitOk;
        }
        if (!argument.empty () && argument[0] == '-')
        {
            printUsage (std::cerr);
            return kExitUsage;
        }
        bundlePath = argument;
    }

    std::error_code error;
    if (!std::filesystem::is_directory (bundlePath, error))
        return fail (kExitNoBundle, "no bundle at " + bundlePath);

    std::string loadError;
    auto module = VST3::Hosting::Module::create (bundlePath, loadError);
    if (!module)
        return fail (kExitBundleNotLoadable, "cannot load " + bundlePath + ": " + oneLine (loadError));

    const auto& factory = module->getFactory ();
    std::cout << "bundle: " << bundlePath << "\n";
    PelmoraRender::printFactoryInfo (factory, std::cout);
    PelmoraRender::printClassInfos (factory, std::cout);

    int exitCode = kExitOk;
    std::cout << "instances:\n";
    for (const auto& classInfo : factory.classInfos ())
    {
        if (classInfo.category () != kVstAudioEffectClass)
            continue;
        const auto probe = PelmoraRender::probeInstance (factory, classInfo);
        std::cout << "  \"" << classInfo.name () << "\": ";
        if (!probe.initialized)
        {
            std::cout << probe.failure << " (after " << std::fixed << std::setprecision (1)
                      << probe.creationMilliseconds << " ms)\n";
            exitCode = kExitInstanceFailed;
            continue;
        }
        std::cout << "created in " << std::fixed << std::setprecision (1) << probe.creationMilliseconds
                  << " ms, initialized, unit loaded: " << (probe.unitLoaded () ? "yes" : "no") << " ("
                  << probe.parameterCount << " parameters)\n";
    }
    return exitCode;
}
