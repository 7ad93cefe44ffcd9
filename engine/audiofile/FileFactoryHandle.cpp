/*
 * Shares ownership of a file factory, making one when given none.
 */
#include "engine/audiofile/FileFactoryHandle.h"

#include "network/file/veyFileFactory.h"

FileFactoryHandle::FileFactoryHandle(std::shared_ptr<veyFileFactory> factory)
    : m_factory(factory ? std::move(factory) : std::make_shared<veyFileFactory>(false))
{
}
