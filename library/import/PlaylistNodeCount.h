#pragma once

class QDomNodeList;

// The size of a playlist tree of an XML library file, as its "Count" attributes give it: the
// sum of the Count of each element of the list (0 when missing or not a number) and of every
// NODE element below one of them that is a folder ("Type" 0). Each element is counted once,
// however many of the given folders lie above it, so that a folder's count does not multiply
// with its depth; the list may hold nested nodes, as a file's every NODE does. Linear in the
// elements below the given ones, and without recursion.
int countPlaylistNodes(const QDomNodeList& nodes);
