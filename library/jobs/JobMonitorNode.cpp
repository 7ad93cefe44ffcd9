/*
 * Publishes one job as a node of properties and carries a stop request from that node back to the
 * job. The constructor creates the properties; the status methods and progress slots then write
 * through a translator fetched from the property, and do nothing when the cast gives none. The
 * opposite direction runs through stateChanged alone, which hears of the abort property because it
 * is created as observed. An atomic failed flag decides whether a later success may still be
 * shown.
 */
#include "library/jobs/JobMonitorNode.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using ThreadWeaver::JobPointer;

JobMonitorNode::JobMonitorNode(const JobPointer& job, const QString& displayName, const QString& iconName,
                               vey::INode* parent, const std::string& nodeName,
                               const vey::refptr<StateMap>& stateMap, bool interruptable)
    : QObject(nullptr), StateNode(parent, nodeName, stateMap, AddToParent), job(job)
{
    // Index 0 makes "New" the first status. Later changes select by text, so these strings must
    // match the ones passed to selectStatus.
    statusProperty = createProperty("Status", StateValue::fromQStringListWithIndex(
                                                  0, 0,
                                                  {QStringLiteral("New"), QStringLiteral("Running"),
                                                   QStringLiteral("Failed"), QStringLiteral("Succeeded")},
                                                  false));
    progressProperty = createProperty(
        "Progress", StateValue::makeNormalizedFloat("%.2f%%", 0, 0, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f));
    progressMessageProperty = createProperty("ProgressMessage", StateValue::makeEmptyString());
    nameProperty = createProperty("Name", StateValue::makeString(displayName.toUtf8()));
    iconProperty = createProperty("Icon", StateValue::makeString(iconName.toUtf8()));
    // The Observe flag brings changes to stateChanged; the destructor takes the observer off
    // again.
    requestAbortProperty = createProperty(
        "RequestAbort", StateValue::makeActionTriggerValue("Off", "Triggered"), StateNode::Observe);
    if (auto trigger = translatorCast<TwoStateTranslator>(requestAbortProperty))
        trigger->setEditable(interruptable);
}

JobMonitorNode::~JobMonitorNode()
{
    if (requestAbortProperty)
        requestAbortProperty->removeObserver(this);
    // The node's paths go with it, or every job of the session would stay in the map. The node
    // has left its parent by now: the paths are the properties' own.
    if (const vey::refptr<StateMap>& map = stateMap()) {
        for (const vey::refptr<Property>& property :
             {statusProperty, progressProperty, progressMessageProperty, nameProperty, iconProperty,
              requestAbortProperty, childrenProperty()})
            if (property)
                map->removeProperty(property->path().toUtf8());
    }
}

void JobMonitorNode::selectStatus(const QString& status)
{
    if (auto list = translatorCast<StringListTranslator>(statusProperty))
        list->setString(status);
}

void JobMonitorNode::markRunning()
{
    selectStatus(QStringLiteral("Running"));
}

void JobMonitorNode::markSucceeded()
{
    if (!failed.load())
        selectStatus(QStringLiteral("Succeeded"));
}

void JobMonitorNode::markFailed()
{
    // The flag goes before the text, so a markSucceeded that starts after this line sees the
    // failure and leaves the status alone.
    failed.store(true);
    selectStatus(QStringLiteral("Failed"));
}

QString JobMonitorNode::displayName() const
{
    return StateValue::stringText(nameProperty->currentValue());
}

void JobMonitorNode::onJobProgress(JobPointer, float progress)
{
    auto translator = translatorCast<NormalizedFloatTranslator>(progressProperty);
    if (!translator)
        return;
    const bool editable = progress >= 0.0f;
    if (translator->editable() != editable)
        translator->setEditable(editable);
    // A progress of 1.7 is stored as 1; a progress of -1 has just made the property not editable
    // and is stored as 0.
    translator->setValue(std::clamp(editable ? progress : 0.0f, 0.0f, 1.0f));
}

void JobMonitorNode::onJobProgressMessage(JobPointer, QString message)
{
    if (auto translator = translatorCast<StringTranslator>(progressMessageProperty))
        translator->setStringValue(message);
}

void JobMonitorNode::stateChanged(Property* property)
{
    if (property != requestAbortProperty.get() || !job)
        return;
    // Only a true state asks the job to stop, so the change back to "Off" passes without effect.
    auto trigger = translatorCast<TwoStateTranslator>(requestAbortProperty);
    if (trigger && trigger->state())
        job->requestAbort();
}
