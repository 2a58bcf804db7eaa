/*
 * Moves a plug-in's state between a file and the running instance. Loading reads the whole file
 * into memory and offers the same bytes to the component and then to the controller; saving lets
 * the component write straight into the opened file. An unreadable file is a failure, while an
 * empty or refused one only yields a warning, and the render goes on.
 */
#include "statefile.h"

#include "base/source/fobject.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace Pelmora::render {

using namespace Steinberg;

namespace {

using Bytes = std::vector<char>;

bool readWholeFile (const std::string& path, Bytes& bytes, std::string& reason)
{
    // Cleared first, so that a value left by an earlier call is not reported as the reason; if
    // opening sets none, the generic text is used.
    errno = 0;
    std::ifstream file (path, std::ios::binary);
    if (!file)
    {
        reason = errno ? std::strerror (errno) : "cannot open it";
        return false;
    }
    bytes.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
    if (file.bad ())
    {
        reason = "read error";
        return false;
    }
    return true;
}

// Gives both result codes as numbers, for instance "setState answered 0, setComponentState 1" when
// only the controller refused.
std::string answers (tresult componentAnswer, tresult controllerAnswer)
{
    return "setState answered " + std::to_string (componentAnswer) + ", setComponentState " +
           std::to_string (controllerAnswer);
}

} // namespace

// Returning true does not mean that the state was applied: the caller has to look at warning too.
// When the file cannot be read, warning is left as it was.
bool loadStateFile (PluginSession& session, const std::string& path, std::string& warning, ToolFailure& failure)
{
    Bytes bytes;
    std::string reason;
    if (!readWholeFile (path, bytes, reason))
    {
        failure = {kExitStateFileFailed, "cannot read state file " + path + ": " + reason};
        return false;
    }

    const std::string defaults = "; rendering with the unit's defaults";
    warning.clear ();
    if (bytes.empty ())
    {
        warning = "state file " + path + " is empty" + defaults;
        return true;
    }

    // The plug-in answers kResultFalse for a state it could not use, and
    // then keeps the one it has.
    auto stream = owned (new MemoryStream (bytes.data (), static_cast<TSize> (bytes.size ())));
    const tresult componentAnswer = session.component ().setState (stream);
    // The component's reading has moved the position, so without the rewind the controller would
    // start where the component stopped.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    const tresult controllerAnswer = session.controller ().setComponentState (stream);
    if (componentAnswer != kResultOk || controllerAnswer != kResultOk)
        warning = "state file " + path + " could not be applied (" + answers (componentAnswer, controllerAnswer) +
                  ")" + defaults;
    return true;
}

bool saveStateFile (PluginSession& session, const std::string& path, ToolFailure& failure)
{
    errno = 0;
    // Opening with "wb" empties an existing file before the plug-in is asked, so its former
    // contents are gone even if getState then fails. The smart pointer releases the stream on
    // every return.
    IPtr<IBStream> file = owned (Vst::FileStream::open (path.c_str (), "wb"));
    if (!file)
    {
        failure = {kExitStateFileFailed,
                   "cannot write state file " + path + ": " + (errno ? std::strerror (errno) : "cannot create it")};
        return false;
    }
    if (const tresult answer = session.component ().getState (file); answer != kResultOk)
    {
        failure = {kExitStateFileFailed, "the plug-in did not save its state into " + path + " (getState answered " +
                                             std::to_string (answer) + ")"};
        return false;
    }
    return true;
}

} // namespace Pelmora::render
