#include "util/SysRoot.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct EnvGuard
{
    QByteArray saved;
    bool had;
    explicit EnvGuard(const char* value)
        : saved(qgetenv("QM25_SYSROOT")), had(qEnvironmentVariableIsSet("QM25_SYSROOT"))
    {
        if (value)
            qputenv("QM25_SYSROOT", value);
        else
            qunsetenv("QM25_SYSROOT");
    }
    ~EnvGuard()
    {
        if (had)
            qputenv("QM25_SYSROOT", saved);
        else
            qunsetenv("QM25_SYSROOT");
    }
};

TEST(SysRoot, PrefixesDevicePaths)
{
    struct Case
    {
        const char* root;
        const char* in;
        const char* out;
    } cases[] = {
        {nullptr, "/media/kb90-internal", "/media/kb90-internal"},
        {"", "/sys/class/power_supply", "/sys/class/power_supply"},
        {"/tmp/x", "/media/kb90-internal", "/tmp/x/media/kb90-internal"},
        {"/tmp/x/", "/media/a", "/tmp/x/media/a"},
        {"/tmp/x", "/tmp/x/media/a", "/tmp/x/media/a"},
        {"/tmp/x", "media/a", "/tmp/x/media/a"},
        // One folder, one spelling.
        {"/tmp//x", "/media/a", "/tmp/x/media/a"},
        {"/tmp/x/y/..", "/media/a", "/tmp/x/media/a"},
    };
    for (const Case& c : cases) {
        EnvGuard guard(c.root);
        EXPECT_EQ(vey::devicePath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // A relative folder is the caller's.
    EnvGuard guard("run-root");
    EXPECT_EQ(vey::devicePath(QStringLiteral("/media/a")),
              QDir::current().absoluteFilePath("run-root/media/a"));
}

} // namespace
