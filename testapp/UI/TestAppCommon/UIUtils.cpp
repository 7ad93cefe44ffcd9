/*
 * Walks down a control tree by child names and builds the paths for such walks, as an array of
 * names or as one text joined by "/". Both finders descend one level per name and give null once a
 * name has no match. The two builders share one rule: null and empty names add nothing to the
 * path.
 */
#include "UI/TestAppCommon/UIUtils.h"

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <string>

namespace QF {
namespace UIUtils {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/UIUtils";
constexpr char kSeparator = '/';

bool Given(const char* name)
{
    return name && *name;
}
} // namespace

RCPtr<LControl> FindChildControl(const RCPtr<LControl>& root, const StringArrayT& path)
{
    if (path.GetCount() == 0)
        return nullptr;
    RCPtr<LControl> control = root;
    for (int32_t i = 0; i < path.GetCount() && control; ++i)
        control = control->FindChildByName(path[i]);
    return control;
}

RCPtr<LControl> FindControlByPath(const RCPtr<LControl>& root, const String& path)
{
    const std::string text = path.GetCString() ? path.GetCString() : "";
    if (text.empty())
        return nullptr;
    RCPtr<LControl> control = root;
    size_t start = 0;
    // start may equal the size: for "a/b/" the last pass begins at 4, finds an empty name and
    // leaves b's control as the result.
    while (control && start <= text.size()) {
        const size_t end = text.find(kSeparator, start);
        const std::string name =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty())
            break;
        control = control->FindChildByName(String(name.c_str()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return control;
}

StringArrayT MakeControlPath(const char* n1, const char* n2, const char* n3, const char* n4, const char* n5)
{
    StringArrayT path;
    if (Given(n1))
        path.Add(String(n1));
    else
        AssertionFailure(kFile, 17);
    for (const char* name : {n2, n3, n4, n5})
        if (Given(name))
            path.Add(String(name));
    return path;
}

String JoinControlPath(const char* n1, const char* n2, const char* n3, const char* n4, const char* n5)
{
    std::string text;
    if (Given(n1))
        text = n1;
    else
        AssertionFailure(kFile, 50);
    // The separator goes in front of each name that is kept, so "a", null, "c" gives "a/c"; a
    // doubled "/" would end the walk of FindControlByPath early.
    for (const char* name : {n2, n3, n4, n5})
        if (Given(name))
            text.append(1, kSeparator).append(name);
    return String(text.c_str());
}

} // namespace UIUtils
} // namespace QF
