#pragma once

#include <memory>

class veyFileFactory;

// The file factory as the track readers and the library receive it.
class FileFactoryHandle
{
public:
    // An empty factory makes a plain one without caching.
    explicit FileFactoryHandle(std::shared_ptr<veyFileFactory> factory);

    const std::shared_ptr<veyFileFactory>& fileFactory() const { return m_factory; }

private:
    std::shared_ptr<veyFileFactory> m_factory;
};
