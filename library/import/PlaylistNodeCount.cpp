#include "library/import/PlaylistNodeCount.h"

#include <QDomElement>
#include <QDomNodeList>

#include <unordered_set>
#include <vector>

namespace {

// QDomNode copies share one node: its identity is the private part it points to, which a
// member pointer taken through a derived class may read.
struct DomIdentity : QDomNode
{
    static const void* of(const QDomNode& node) { return node.*(&DomIdentity::impl); }
};

int attributeNumber(const QDomElement& element, const QString& name)
{
    bool ok = false;
    const int value = element.attribute(name).toInt(&ok);
    return ok ? value : 0;
}

bool isFolder(const QDomElement& element)
{
    bool ok = false;
    const int type = element.attribute(QStringLiteral("Type")).toInt(&ok);
    return ok && type == 0;
}

} // namespace

int countPlaylistNodes(const QDomNodeList& nodes)
{
    const QString node = QStringLiteral("NODE");
    const QString count = QStringLiteral("Count");
    std::unordered_set<const void*> counted;
    // Elements whose whole subtree was walked (or is being walked): a walk that meets one goes
    // round it, and a given folder met below an earlier one is not walked again.
    std::unordered_set<const void*> walked;
    std::vector<QDomElement> pending;
    int sum = 0;
    const auto add = [&](const QDomElement& element) {
        if (counted.insert(DomIdentity::of(element)).second)
            sum += attributeNumber(element, count);
    };
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomElement given = nodes.item(i).toElement();
        if (given.isNull())
            continue;
        add(given);
        if (!isFolder(given) || !walked.insert(DomIdentity::of(given)).second)
            continue;
        for (QDomElement child = given.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            pending.push_back(child);
        while (!pending.empty()) {
            const QDomElement element = pending.back();
            pending.pop_back();
            if (!walked.insert(DomIdentity::of(element)).second)
                continue;
            if (element.tagName() == node)
                add(element);
            for (QDomElement child = element.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement())
                pending.push_back(child);
        }
    }
    return sum;
}
