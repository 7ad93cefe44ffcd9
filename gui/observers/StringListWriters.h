#pragma once

#include "core/refcount/Refcounted.h"

#include <QList>

class Property;

// Rewrites the entries of the target string list from the sources, in order: the text of a
// string property, all entries of a string-list property, nothing from any other. The target
// is written only when its entries differ, so an unchanged list notifies nobody.
void fillStringListFromProperties(const QList<vey::refptr<Property>>& sources,
                                  const vey::refptr<Property>& target);
