#pragma once

#include "core/statetree/Property.h"
#include "core/thread/SpinLock.h"

#include <QByteArray>
#include <QString>

#include <mutex>

// A property whose reads are answered by another property, its target, chosen by path at run
// time. GUI items and controller scripts bind once to the redirect's fixed path while the
// program points it at different targets.
//
// Translator, type and path come from the target while there is one; everything else (stores,
// filters, currentValue) acts on the redirect's own value. Writes through the translator reach
// the target because the translator is the target's. The redirect relays its target's
// notifications to its own observers and tells them whenever the target is switched. Made only
// by StateMap::redirectProperty.
class RedirectProperty : public Property::Observer, public Property
{
public:
    RedirectProperty(const QByteArray& path, const vey::refptr<TranslatorFactory>& factory, StateMap* map);
    ~RedirectProperty() override;

    vey::refptr<Translator> translator() const override;
    int32_t type() const override;
    QString path() const override;
    // The redirect's own path, whatever it points at.
    QString ownPath() const { return Property::path(); }

    vey::refptr<Property> target() const;
    // Points the redirect at the property of the path (created when missing); an empty path
    // clears the target. Any thread; an observer may switch again from its callback.
    void setTarget(const QByteArray& path);
    void setTarget(const QString& path) { setTarget(path.toUtf8()); }

    void translatorChanged(Property* property, Translator* translator) override;
    void stateChanged(Property* property) override;

private:
    bool isTarget(const Property* property) const;
    // True when following the candidate's redirect chain comes back to this redirect.
    bool leadsBack(const vey::refptr<Property>& candidate) const;

    vey::refptr<Property> m_target;
    // Guards m_target for readers on any thread.
    mutable vey::SpinLock m_targetLock;
    // Serialises switches.
    std::recursive_mutex m_targetMutex;
};
