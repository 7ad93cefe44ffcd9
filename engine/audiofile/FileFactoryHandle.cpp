#include "audiofile/FileFactoryHandle.h"

#include "file/veyFileFactory.h"

FileFactoryHandle::FileFactoryHandle(std::shared_ptr<veyFileFactory> factory)
    : m_factory(factory ? std::move(factory) : std::make_shared<veyFileFactory>(false))
{
}
