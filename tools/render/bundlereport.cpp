/*
 * Writes a factory's description to a stream in three independent parts: the factory's own data,
 * the classes it lists, and a trial of each audio class. The first two only print what the factory
 * reports, while the third creates real instances through probeInstance and so can take time and
 * fail. Only that third part returns a result.
 */
#include "bundlereport.h"

#include "instanceprobe.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <iomanip>

namespace Pelmora::render {

void printFactoryInfo (const VST3::Hosting::PluginFactory& factory, std::ostream& out)
{
    const auto info = factory.info ();
    out << "factory: vendor \"" << info.vendor () << "\", url \"" << info.url () << "\", email \"" << info.email ()
        << "\", flags " << info.flags ();
    if (info.flags () & Steinberg::PFactoryInfo::kUnicode)
        out << " (unicode)";
    out << "\n";
}

void printClassInfos (const VST3::Hosting::PluginFactory& factory, std::ostream& out)
{
    const auto classes = factory.classInfos ();
    out << "classes: " << classes.size () << "\n";
    // Counts classes of every category from 0, so the last of three is [2].
    int index = 0;
    for (const auto& classInfo : classes)
    {
        out << "  [" << index++ << "] \"" << classInfo.name () << "\"\n"
            << "      cid           " << classInfo.ID ().toString () << "\n"
            << "      category      \"" << classInfo.category () << "\"\n"
            << "      subCategories \"" << classInfo.subCategoriesString () << "\"\n"
            << "      vendor        \"" << classInfo.vendor () << "\"\n"
            << "      version       \"" << classInfo.version () << "\"\n"
            << "      sdkVersion    \"" << classInfo.sdkVersion () << "\"\n"
            << "      cardinality   " << classInfo.cardinality () << "\n"
            << "      classFlags    " << classInfo.classFlags () << "\n";
    }
}

bool printInstanceProbes (const VST3::Hosting::PluginFactory& factory, std::ostream& out)
{
    // Stays true when the factory has no audio class, because no instance failed.
    bool allInitialized = true;
    out << "instances:\n";
    for (const auto& classInfo : factory.classInfos ())
    {
        if (classInfo.category () != kVstAudioEffectClass)
            continue;
        const auto probe = probeInstance (factory, classInfo);
        out << "  \"" << classInfo.name () << "\": ";
        // Covers both a component that was not created and one whose initialize failed; the
        // probe's failure text tells them apart. The loop goes on, so one bad class does not hide
        // the others.
        if (!probe.initialized)
        {
            out << probe.failure << " (after " << std::fixed << std::setprecision (1) << probe.creationMilliseconds
                << " ms)\n";
            allInitialized = false;
            continue;
        }
        // The unit counts as loaded when the parameter count is above 0, so an instance without an
        // edit controller also prints "no (0 parameters)". The fixed one-decimal format, which
        // turns 12.34 into 12.3, stays set on the stream afterwards.
        out << "created in " << std::fixed << std::setprecision (1) << probe.creationMilliseconds
            << " ms, initialized, unit loaded: " << (probe.unitLoaded () ? "yes" : "no") << " ("
            << probe.parameterCount << " parameters)\n";
    }
    return allInitialized;
}

} // namespace Pelmora::render
