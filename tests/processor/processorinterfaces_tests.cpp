// The processor object's interfaces, asked for the way a host asks.

#include "support/plugininstance.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

namespace {

using namespace Steinberg;
using Pelmora::Test::PluginClass;
using Pelmora::Test::PluginInstance;

// Checks which interfaces the component hands out through queryInterface and how those answers
// affect its reference count. Each test builds its own instance for the plug-in class under test.
// One walks a table of expected answers, one follows a single object from IMidiMapping back to
// IComponent, and one reads the process context requirements before and after initialization.
struct InterfaceQuery
{
    const char* name;
    const FUID& iid; // a reference, so the table needs no initialised FUID
    bool answered;
};

const InterfaceQuery kInterfaceQueries[] = {
    {"FUnknown", FUnknown::iid, true},
    {"IPluginBase", IPluginBase::iid, true},
    {"IComponent", Vst::IComponent::iid, true},
    {"IAudioProcessor", Vst::IAudioProcessor::iid, true},
    {"IProcessContextRequirements", Vst::IProcessContextRequirements::iid, true},
    {"IEditController", Vst::IEditController::iid, true},
    {"IEditController2", Vst::IEditController2::iid, true},
    {"IUnitInfo", Vst::IUnitInfo::iid, true},
    {"IMidiMapping", Vst::IMidiMapping::iid, true},
    // Processor and controller are one object, so there is nothing to connect.
    {"IConnectionPoint", Vst::IConnectionPoint::iid, false},
    {"IPluginFactory", IPluginFactory::iid, false},
};

// Holds no shared instance, so references taken in one test cannot disturb the counts in another.
class ProcessorInterfaces : public ::testing::TestWithParam<PluginClass>
{
};

TEST_P (ProcessorInterfaces, AnswersTheProcessorAndControllerInterfaces)
{
    // Not initialized here: the interfaces must be answered already on a newly created component.
    PluginInstance instance (GetParam ());
    ASSERT_NE (instance.component (), nullptr);
    for (const auto& query : kInterfaceQueries)
    {
        // Reset for each query, so a pointer left from the previous one cannot satisfy the null
        // check.
        void* object = nullptr;
        const tresult result = instance.component ()->queryInterface (query.iid, &object);
        if (query.answered)
        {
            // A successful query hands over a reference that the caller must release. The null
            // check is fatal because the release below goes through the pointer.
            EXPECT_EQ (result, kResultOk) << query.name;
            ASSERT_NE (object, nullptr) << query.name;
            static_cast<FUnknown*> (object)->release ();
        }
        else
        {
            // The SDK's objects leave the out pointer alone when they refuse.
            EXPECT_NE (result, kResultOk) << query.name;
        }
    }
}

TEST_P (ProcessorInterfaces, MidiMappingComesWithOneMoreReference)
{
    PluginInstance instance (GetParam ());
    ASSERT_NE (instance.component (), nullptr);
    // Taken as a baseline because only the change matters, not how many references the instance
    // holds itself.
    const uint32 before = instance.referenceCount ();

    void* object = nullptr;
    ASSERT_EQ (instance.component ()->queryInterface (Vst::IMidiMapping::iid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (instance.referenceCount (), before + 1);

    // The same object behind another interface: asking it back for
    // IComponent gives the instance's own component.
    auto* mapping = static_cast<Vst::IMidiMapping*> (object);
    // With a baseline of 2, the count goes to 3 for the mapping, 4 for this query, back to 3 when
    // component is released and to 2 when mapping is.
    void* component = nullptr;
    ASSERT_EQ (mapping->queryInterface (Vst::IComponent::iid, &component), kResultOk);
    EXPECT_EQ (component, instance.component ());
    static_cast<FUnknown*> (component)->release ();

    mapping->release ();
    EXPECT_EQ (instance.referenceCount (), before);
}

// The requirements are a set of flags, so 0 means that none is requested. The value is read on
// both sides of initialize because the answer must not depend on when a host asks.
TEST_P (ProcessorInterfaces, RequestsNoProcessContextInformation)
{
    PluginInstance instance (GetParam ());
    auto requirements = instance.query<Vst::IProcessContextRequirements> ();
    ASSERT_TRUE (requirements);
    EXPECT_EQ (requirements->getProcessContextRequirements (), 0u);
    ASSERT_EQ (instance.initialize (), kResultOk);
    EXPECT_EQ (requirements->getProcessContextRequirements (), 0u);
}

INSTANTIATE_TEST_SUITE_P (, ProcessorInterfaces, ::testing::ValuesIn (Pelmora::Test::expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return Pelmora::Test::pluginClassTestName (paramInfo.param); });

} // namespace
