#pragma once

#include <QDir>
#include <QStringList>

#include <memory>

class QDirIterator;

namespace veyUtils {
namespace file {

// A listing in progress over one folder, read in batches.
class DirectoryContentHandle
{
public:
    virtual ~DirectoryContentHandle() = default;
    virtual bool hasNext() const = 0;
    // Up to maximum further entry names (names only, no paths).
    virtual QStringList next(int maximum) = 0;
};

namespace detail {

class DirectoryContentHandleImpl : public DirectoryContentHandle
{
public:
    DirectoryContentHandleImpl(const QDir& dir, QDir::Filters filters);
    ~DirectoryContentHandleImpl() override;

    bool hasNext() const override;
    QStringList next(int maximum) override;

private:
    QDir m_dir;
    std::unique_ptr<QDirIterator> m_iterator;
};

} // namespace detail

std::unique_ptr<DirectoryContentHandle> openDirectory(const QDir& dir, QDir::Filters filters);

} // namespace file
} // namespace veyUtils
