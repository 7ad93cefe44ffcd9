/*
 * Lists a folder in batches through one QDirIterator that lives as long as the handle, so each
 * batch goes on where the last one stopped.
 */
#include "core/util/DirectoryContentHandle.h"

#include <QDirIterator>

namespace veyUtils {
namespace file {
namespace detail {

DirectoryContentHandleImpl::DirectoryContentHandleImpl(const QDir& dir, QDir::Filters filters) : m_dir(dir)
{
    // Must come before the iterator is made, which takes its filter from the QDir.
    m_dir.setFilter(filters);
    m_iterator = std::make_unique<QDirIterator>(m_dir);
}

// Defined here because unique_ptr needs the complete QDirIterator to delete it.
DirectoryContentHandleImpl::~DirectoryContentHandleImpl() = default;

bool DirectoryContentHandleImpl::hasNext() const
{
    return m_iterator->hasNext();
}

QStringList DirectoryContentHandleImpl::next(int maximum)
{
    QStringList names;
    // With 250 entries and a maximum of 100 the batches hold 100, 100 and 50 names; a maximum of 0
    // takes none.
    while (names.size() < maximum && m_iterator->hasNext()) {
        m_iterator->next();
        names.append(m_iterator->fileName());
    }
    return names;
}

} // namespace detail

std::unique_ptr<DirectoryContentHandle> openDirectory(const QDir& dir, QDir::Filters filters)
{
    return std::make_unique<detail::DirectoryContentHandleImpl>(dir, filters);
}

} // namespace file
} // namespace veyUtils
