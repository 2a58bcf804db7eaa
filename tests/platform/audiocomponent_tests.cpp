// The component registry with units registered in process.
#include "platform/audiocomponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Pelmora::platform::tests {
namespace {

// Exercises the process-wide registry that matches component descriptions to factories and makes
// audio units from them. Tests register factories through Registrations, which takes them out
// again at the end, and ask for units through AUAudioUnit::initWithComponentDescription, mostly by
// way of instantiate. Most factories answer with an error whose code tells which registration was
// reached. The cases cover matching, precedence, the passing on of units and errors, exceptions,
// load options and use from several threads. As the registry is shared, the tests use codes of
// their own so as not to find each other's entries.
constexpr OSType kTestManufacturer = fourCharCode ("pLmT");

// The parameter type accepts an array of exactly five chars, four letters and the terminator, so a
// code of the wrong length does not compile. Flags and mask stay 0 and play no part in the match.
AudioComponentDescription testDescription (const char (&subType)[5])
{
    return {fourCharCode ("aumu"), fourCharCode (subType), kTestManufacturer, 0, 0};
}

// A factory that answers with an error carrying the given code, so a test
// can tell which registration answered.
AudioUnitFactory refusingWith (NSInteger code)
{
    // The code is captured by value, because the registry calls the factory long after this
    // function has returned.
    return [code] (const AudioComponentDescription&, StrongRef<NSError>* outError) {
        if (outError)
            *outError = NSError::errorWithDomain ("Pelmora::Test", code, "refused");
        return StrongRef<AUAudioUnit> ();
    };
}

// A silent unit, to see units pass through the registry.
class SilentUnit : public AUAudioUnit
{
public:
    // Public, unlike in a unit that hides its constructor, because makeObject has to reach it.
    explicit SilentUnit (const AudioComponentDescription& description) : AUAudioUnit (description) {}

protected:
    AUInternalRenderBlock internalRenderBlock () override
    {
        return [] (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger, AudioBufferList*,
                   const AURenderEvent*, AURenderPullInputBlock) -> AUAudioUnitStatus { return noErr; };
    }
};

struct Answer
{
    // Tells only whether there was a unit. The unit itself is released when instantiate returns,
    // so tests that need it make the call themselves.
    bool unit;
    StrongRef<NSError> error;
};

Answer instantiate (const AudioComponentDescription& description,
                    uint32_t options = kAudioComponentInstantiation_LoadInProcess)
{
    StrongRef<NSError> error;
    StrongRef<AUAudioUnit> unit = AUAudioUnit::initWithComponentDescription (description, options, &error);
    return {bool (unit), error};
}

std::string messageOf (const StrongRef<NSError>& error)
{
    // Gives an empty string if there is no error or no description, so a failed comparison prints
    // text instead of following a null pointer.
    return error && error->localizedDescription () ? error->localizedDescription ()->UTF8String () : "";
}

// Unregisters at the end of a test.
struct Registrations
{
    std::vector<int> tokens;
    // Returns the token so that a test can unregister early. The token also stays in the list,
    // which is harmless because unregistering twice does nothing.
    int add (const AudioComponentDescription& description, AudioUnitFactory factory)
    {
        tokens.push_back (AudioComponentRegistry::shared ().registerComponent (description, "test unit", 1,
                                                                               std::move (factory)));
        return tokens.back ();
    }
    // Runs after a failed assertion too. An entry left behind would stay in the shared registry
    // and could answer a later test.
    ~Registrations ()
    {
        for (int token : tokens)
            AudioComponentRegistry::shared ().unregisterComponent (token);
    }
};

TEST (AudioComponentRegistry, UnknownDescriptionGivesAnErrorSayingWhatWasAskedFor)
{
    struct Case
    {
        AudioComponentDescription description;
        const char* message;
    };
    // Codes of four printable characters are spelled out in the message. The bytes 01 02 03 04 are
    // not printable, so that subtype appears as a hexadecimal number.
    const Case cases[] = {
        {{fourCharCode ("aumu"), fourCharCode ("ymFX"), fourCharCode ("vLMx"), 0, 0},
         "no audio unit registered for aumu ymFX vLMx"},
        {{fourCharCode ("aufx"), 0x01020304, kTestManufacturer, 0, 0},
         "no audio unit registered for aufx 0x01020304 pLmT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.message);
        const Answer answer = instantiate (c.description);
        EXPECT_FALSE (answer.unit);
        ASSERT_TRUE (answer.error);
        EXPECT_EQ (messageOf (answer.error), c.message);
        EXPECT_EQ (answer.error->code (), kAudioComponentErr_UnsupportedType);
        EXPECT_STREQ (answer.error->domain (), "NSOSStatusErrorDomain");
    }
}

TEST (AudioComponentRegistry, LatestRegistrationWinsAndUnregisteringUncoversTheEarlier)
{
    const auto description = testDescription ("lAts");
    Registrations registrations;
    const int earlier = registrations.add (description, refusingWith (1));
    const int later = registrations.add (description, refusingWith (2));
    EXPECT_NE (earlier, later);

    // Two entries share one description. The later one answers with 2, its removal brings back 1,
    // and once both are gone the registry reports an unsupported type.
    EXPECT_EQ (instantiate (description).error->code (), 2);
    AudioComponentRegistry::shared ().unregisterComponent (later);
    EXPECT_EQ (instantiate (description).error->code (), 1);
    AudioComponentRegistry::shared ().unregisterComponent (earlier);
    EXPECT_EQ (instantiate (description).error->code (), kAudioComponentErr_UnsupportedType);

    AudioComponentRegistry::shared ().unregisterComponent (earlier); // a second time does nothing
    // A token the registry does not know is ignored as well.
    AudioComponentRegistry::shared ().unregisterComponent (-1);
}

TEST (AudioComponentRegistry, FactoryAnswersPassThrough)
{
    const auto description = testDescription ("pAss");
    Registrations registrations;

    registrations.add (description, [] (const AudioComponentDescription&, StrongRef<NSError>*) {
        return StrongRef<AUAudioUnit> ();
    });
    StrongRef<NSError> error = NSError::errorWithDomain ("stale", 1, "left over from before");
    StrongRef<AUAudioUnit> unit =
        AUAudioUnit::initWithComponentDescription (description, kAudioComponentInstantiation_LoadInProcess, &error);
    EXPECT_FALSE (unit);
    EXPECT_FALSE (error) << "a factory that gave neither unit nor error must give the caller neither";

    AUAudioUnit* made = nullptr;
    registrations.add (description, [&made] (const AudioComponentDescription& asked, StrongRef<NSError>* outError) {
        auto silent = makeObject<SilentUnit> (asked);
        made = silent.get ();
        *outError = NSError::errorWithDomain ("Pelmora::Test", 66, "unit and error");
        return StrongRef<AUAudioUnit> (silent);
    });
    error.reset ();
    unit = AUAudioUnit::initWithComponentDescription (description, kAudioComponentInstantiation_LoadInProcess, &error);
    EXPECT_EQ (unit.get (), made) << "a unit that comes with an error is still handed on";
    ASSERT_TRUE (error);
    EXPECT_EQ (error->code (), 66);

    registrations.add (description, [&made] (const AudioComponentDescription& asked, StrongRef<NSError>*) {
        auto silent = makeObject<SilentUnit> (asked);
        made = silent.get ();
        return StrongRef<AUAudioUnit> (silent);
    });
    error = NSError::errorWithDomain ("stale", 1, "left over from before");
    unit = AUAudioUnit::initWithComponentDescription (description, kAudioComponentInstantiation_LoadInProcess, &error);
    ASSERT_TRUE (unit);
    EXPECT_EQ (unit.get (), made);
    EXPECT_EQ (unit->retainCount (), 1);
    EXPECT_EQ (unit->componentDescription ().componentSubType, description.componentSubType);
    EXPECT_FALSE (error);

    registrations.add (description, refusingWith (77));
    const Answer refused = instantiate (description);
    EXPECT_FALSE (refused.unit);
    ASSERT_TRUE (refused.error);
    EXPECT_EQ (refused.error->code (), 77);
    EXPECT_EQ (messageOf (refused.error), "refused");
}

TEST (AudioComponentRegistry, FactoryThatThrowsGivesAnError)
{
    const auto description = testDescription ("tHrw");
    Registrations registrations;
    // An exception must not travel on to the caller. The registry turns it into an error whose
    // message names the component and ends with the exception's own text.
    registrations.add (description,
                       [] (const AudioComponentDescription&, StrongRef<NSError>*) -> StrongRef<AUAudioUnit> {
                           throw std::runtime_error ("out of voices");
                       });
    const Answer answer = instantiate (description);
    EXPECT_FALSE (answer.unit);
    ASSERT_TRUE (answer.error);
    EXPECT_EQ (messageOf (answer.error), "instantiating aumu tHrw pLmT failed: out of voices");
    EXPECT_EQ (answer.error->code (), kAudioUnitErr_FailedInitialization);
}

TEST (AudioComponentRegistry, OnlyInProcessLoadingIsOffered)
{
    const auto description = testDescription ("oPts");
    Registrations registrations;
    // Code 5 shows that the request got as far as the factory; any other code means the options
    // stopped it first.
    registrations.add (description, refusingWith (5));
    struct Case
    {
        uint32_t options;
        NSInteger code;
    };
    // No option at all counts as in-process. Out-of-process loading and the unknown bit 0x100 are
    // turned down even though a matching factory is registered.
    const Case cases[] = {
        {0, 5},
        {kAudioComponentInstantiation_LoadInProcess, 5},
        {kAudioComponentInstantiation_LoadOutOfProcess, kAudioComponentErr_NotPermitted},
        {0x100, kAudioComponentErr_NotPermitted},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.options);
        const Answer answer = instantiate (description, c.options);
        ASSERT_TRUE (answer.error);
        EXPECT_EQ (answer.error->code (), c.code);
    }
    EXPECT_EQ (messageOf (instantiate (description, kAudioComponentInstantiation_LoadOutOfProcess).error),
               "only in-process loading is available for aumu oPts pLmT");
}

TEST (AudioComponentRegistry, ZeroFieldsMatchAnyAndFlagsCompareUnderTheMask)
{
    // A manufacturer code of its own, so that requests with zero type and subtype cannot meet
    // another test's registration.
    const OSType manufacturer = fourCharCode ("wLdc");
    Registrations registrations;
    registrations.add ({fourCharCode ("aumu"), fourCharCode ("wLd1"), manufacturer, 0x5, 0}, refusingWith (11));
    struct Case
    {
        AudioComponentDescription wanted;
        NSInteger code;
    };
    const NSInteger none = kAudioComponentErr_UnsupportedType;
    // The registered flags are 0x5, binary 101. Under mask 0x1 they give 1, which equals the
    // wanted 0x1; under mask 0x2 they give 0, which differs from the wanted 0x2. With mask 0 the
    // wanted 0x2 is not looked at and the entry matches.
    const Case cases[] = {
        {{fourCharCode ("aumu"), fourCharCode ("wLd1"), manufacturer, 0, 0}, 11},
        {{fourCharCode ("aumu"), 0, manufacturer, 0, 0}, 11},
        {{0, 0, manufacturer, 0, 0}, 11},
        {{fourCharCode ("aumu"), fourCharCode ("wLd2"), manufacturer, 0, 0}, none},
        {{fourCharCode ("aumu"), fourCharCode ("wLd1"), manufacturer, 0x1, 0x1}, 11},
        {{fourCharCode ("aumu"), fourCharCode ("wLd1"), manufacturer, 0x2, 0x2}, none},
        {{fourCharCode ("aumu"), fourCharCode ("wLd1"), manufacturer, 0x2, 0x0}, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.wanted.componentSubType << " flags " << c.wanted.componentFlags
                                          << " mask " << c.wanted.componentFlagsMask);
        const Answer answer = instantiate (c.wanted);
        ASSERT_TRUE (answer.error);
        EXPECT_EQ (answer.error->code (), c.code);
    }
}

TEST (AudioComponentRegistry, NoErrorOutParameterIsFine)
{
    const auto description = testDescription ("nOut");
    // Nothing is registered yet, so here the registry itself has an error to report and no place
    // for it. The second call, after the registration, has the factory in that position.
    EXPECT_FALSE (AUAudioUnit::initWithComponentDescription (description, kAudioComponentInstantiation_LoadInProcess,
                                                             nullptr));
    Registrations registrations;
    registrations.add (description, refusingWith (3));
    EXPECT_FALSE (AUAudioUnit::initWithComponentDescription (description, kAudioComponentInstantiation_LoadInProcess,
                                                             nullptr));
}

TEST (AudioComponentRegistry, RegistersAndInstantiatesFromManyThreadsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> wrongAnswers {0};
    std::vector<std::thread> threads;
    threads.reserve (kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back ([t, &wrongAnswers] {
            const char subType[5] = {'c', 'o', 'n', char ('0' + t), 0};
            const AudioComponentDescription description {fourCharCode ("aumu"), fourCharCode (subType),
                                                         kTestManufacturer, 0, 0};
            for (int round = 0; round < kRounds; ++round)
            {
                const int token = AudioComponentRegistry::shared ().registerComponent (description, "concurrent", 1,
                                                                                       refusingWith (1000 + round));
                const Answer answer = instantiate (description);
                if (!answer.error || answer.error->code () != 1000 + round)
                    ++wrongAnswers;
                AudioComponentRegistry::shared ().unregisterComponent (token);
            }
        });
    for (auto& thread : threads)
        thread.join ();
    EXPECT_EQ (wrongAnswers, 0);
}

} // namespace
} // namespace Pelmora::platform::tests
