#include "core/statetree/RedirectProperty.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"
#include "core/util/LoggingCategories.h"

RedirectProperty::RedirectProperty(const QByteArray& path, const vey::refptr<TranslatorFactory>& factory,
                                   StateMap* map)
    : Property(path, factory, map)
{
}

// The target keeps a weak entry for us, which expires and is dropped at its next removal.
RedirectProperty::~RedirectProperty() = default;

vey::refptr<Property> RedirectProperty::target() const
{
    vey::SpinLocker locker(m_targetLock);
    return m_target;
}

bool RedirectProperty::isTarget(const Property* property) const
{
    vey::SpinLocker locker(m_targetLock);
    return property && m_target.get() == property;
}

vey::refptr<Translator> RedirectProperty::translator() const
{
    if (vey::refptr<Property> t = target())
        return t->translator();
    return Property::translator();
}

int32_t RedirectProperty::type() const
{
    if (vey::refptr<Property> t = target())
        return t->type();
    return Property::type();
}

QString RedirectProperty::path() const
{
    if (vey::refptr<Property> t = target())
        return t->path();
    return Property::path();
}

bool RedirectProperty::leadsBack(const vey::refptr<Property>& candidate) const
{
    vey::refptr<Property> step = candidate;
    // A chain longer than this is a loop through a redirect switched concurrently.
    for (int hops = 0; step && hops < 64; ++hops) {
        if (step.get() == this)
            return true;
        auto* redirect = dynamic_cast<RedirectProperty*>(step.get());
        if (!redirect)
            return false;
        step = redirect->target();
    }
    return bool(step);
}

void RedirectProperty::setTarget(const QByteArray& path)
{
    vey::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_targetMutex);
    vey::refptr<Property> old = target();
    vey::refptr<Property> next = path.isEmpty() ? vey::refptr<Property>() : map->findProperty(path);
    if (next == old)
        return;
    // Reads of a redirect that reaches itself would never end.
    if (next && leadsBack(next)) {
        qCWarning(lcStateMap).noquote() << "Redirect" << ownPath() << "can't point at"
                                        << QString::fromUtf8(path) << "because it leads back to itself";
        return;
    }
    {
        vey::SpinLocker locker(m_targetLock);
        m_target = next;
    }
    if (old)
        old->removeObserver(this);
    // Calls back at once when the target has a value; the callbacks relay it.
    if (next)
        next->addObserver(this);
    // Told even when the new target has no value yet.
    const vey::refptr<Translator> current = translator();
    for (const vey::refptr<Property::Observer>& observer : observers()) {
        observer->translatorChanged(this, current.get());
        observer->stateChanged(this);
    }
}

void RedirectProperty::translatorChanged(Property* property, Translator*)
{
    if (isTarget(property))
        notifyTranslatorObservers();
}

void RedirectProperty::stateChanged(Property* property)
{
    // The target has already made its translator signal; doing it again here would run QML
    // handlers twice for one change.
    if (isTarget(property))
        notifyStateObserversOnly();
}
