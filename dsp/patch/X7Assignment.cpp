#include "X7Assignment.h"

X7Assignment::~X7Assignment()
{
    // The rest of the list goes with its head, one after the other.
    X7Assignment* rest = next;
    next = nullptr;
    while (rest) {
        X7Assignment* following = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}

void X7Assignment::append(X7Assignment* other)
{
    X7Assignment* last = this;
    while (last->next)
        last = last->next;
    last->next = other;
}
