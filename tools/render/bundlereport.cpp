#include "bundlereport.h"

#include "pluginterfaces/base/ipluginbase.h"

namespace PelmoraRender {

void printFactoryInfo (const VST3::Hosting::PluginFactory& factory, std::ostream& out)
{
    const auto info = factory.info ();
    out << "factory: vendor \"" << info.vendor () << "\", url \"" << info.url () << "\", email \""
        << info.email () << "\", flags " << info.flags ();
    if (info.flags () & Steinberg::PFactoryInfo::kUnicode)
        out << " (unicode)";
    out << "\n";
}

void printClassInfos (const VST3::Hosting::PluginFactory& factory, std::ostream& out)
{
    const auto classes = factory.classInfos ();
    out << "classes: " << classes.size () << "\n";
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

} // namespace PelmoraRender
