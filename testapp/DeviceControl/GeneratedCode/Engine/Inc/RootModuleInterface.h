#pragma once

// The parameter-module interfaces of the test views. Only their names exist
// so far: the view templates are instantiated for them.

struct IEncodersTest
{
};
struct IPotsTest
{
};
struct ISwitchesTest
{
};
struct IPlatterTest
{
};
struct IIOTests
{
};
struct IMediaTests
{
};
struct IMemoryTest
{
};
