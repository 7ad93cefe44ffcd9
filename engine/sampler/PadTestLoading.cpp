#include "engine/sampler/PadTestLoading.h"

#include "core/util/SysRoot.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace padTestLoading {

namespace {

// "C:/..." names no folder here: under QM25_SYSROOT it lies inside the root, otherwise it is
// taken as written.
QString underRoot(const QString& name)
{
    const QString root = vey::sysRoot();
    return root.isEmpty() ? name : root + QLatin1Char('/') + name;
}

} // namespace

QString clipDeckFolder()
{
    return underRoot(QStringLiteral("C:/TesselClipDeckAutoTest"));
}

QString drumDeckFolder()
{
    return underRoot(QStringLiteral("C:/TesselBPCDeckAutoTest"));
}

QString pickSample(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    const QStringList entries = dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Unsorted);
    if (entries.isEmpty())
        return {};
    // One over RAND_MAX + 1: an index in 0 .. n - 2, the last entry being left out as on the
    // device (only a single entry is ever picked as itself).
    const int k = int(double(entries.size() - 1) * double(std::rand()) * 4.656613e-10);
    return folder + QLatin1Char('/') + entries.at(std::min(std::max(k, 0), int(entries.size()) - 1));
}

} // namespace padTestLoading
