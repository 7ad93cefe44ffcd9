#pragma once

#include <QHostAddress>

#include <cstring>

// Peer and local addresses compare in their 16-byte IPv6 form: a socket accepted on
// QHostAddress::Any reports "::ffff:a.b.c.d" for a peer that discovery heard as a.b.c.d.
inline bool addressesEqual(const QHostAddress& a, const QHostAddress& b)
{
    const Q_IPV6ADDR left = a.toIPv6Address();
    const Q_IPV6ADDR right = b.toIPv6Address();
    return std::memcmp(left.c, right.c, sizeof left.c) == 0;
}
