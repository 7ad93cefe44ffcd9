#pragma once

#include <QString>

// What other components need to move the library to another source: a switch by path and
// the path of the current one (empty for none).
class SourceChangeInterface
{
public:
    virtual ~SourceChangeInterface() = default;
    virtual void changeSource(const QString& path) = 0;
    virtual QString currentSource() const = 0;
};
