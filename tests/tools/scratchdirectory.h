// A fresh directory under the system's temporary directory for files a test
// writes, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Pelmora::render::test {

class ScratchDirectory
{
public:
    ScratchDirectory ()
    {
        std::string pattern = (std::filesystem::temp_directory_path () / "render-support-XXXXXX").string ();
        if (mkdtemp (pattern.data ()))
            root = pattern;
    }
    ~ScratchDirectory ()
    {
        std::error_code ignored;
        if (!root.empty ())
            std::filesystem::remove_all (root, ignored);
    }
    ScratchDirectory (const ScratchDirectory&) = delete;
    ScratchDirectory& operator= (const ScratchDirectory&) = delete;

    bool valid () const { return !root.empty (); }
    std::string path (const std::string& name) const { return (root / name).string (); }

private:
    std::filesystem::path root;
};

} // namespace Pelmora::render::test
