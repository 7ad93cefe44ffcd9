#pragma once

#include <string>

namespace qm25ta {

// A folder outside the test's device folder holding a marker file and
// stand-ins for machine tools ("sbin/poweroff", "sbin/cat", and "script.sh"
// that runs the first): a stand-in that runs logs its call and overwrites
// the marker. Whatever a test tries must leave it untouched.
class OutsideFolder
{
public:
    static constexpr const char* kUntouched = "untouched\n";

    // A new writable one in /tmp, beside the device folder; removed with it.
    OutsideFolder();
    // One that exists (the build's read-only copy); kept.
    explicit OutsideFolder(std::string path);
    ~OutsideFolder();
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string Marker() const { return mPath + "/marker"; }
    std::string Tool(const std::string& name) const { return mPath + "/sbin/" + name; }
    std::string Script() const { return mPath + "/script.sh"; }

    // The marker still says "untouched", no stand-in has logged a call and
    // nothing was added to the folder.
    bool Untouched() const;
    // The folder's entries, sorted, space-separated.
    std::string Entries() const;
    // The marker and the log, for a failure message.
    std::string Describe() const;

private:
    std::string mPath;
    bool mOwned = false;
};

// The stand-in script with its folder filled in.
std::string OutsideStandInScript(const std::string& folder);

} // namespace qm25ta
