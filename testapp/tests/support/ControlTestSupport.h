#pragma once

// A small control tree for the control-base tests: a root window without a
// native window, controls made from descriptors of their own, and a
// recorder of the notifications and hooks a script of events produces.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm25ta {

using Trace = std::vector<std::string>;

// Records the hooks of the base class into a shared trace.
class TracingControl : public QF::LControl
{
public:
    TracingControl(const QF::RCPtr<QF::LControl>& parent, const QF::String& name) : QF::LControl(parent, name)
    {
    }
    void OnLeftButtonDown(const QF::RCPtr<QF::LMouseButtonParam>&) override { Add("left down hook"); }
    void OnLeftButtonUp(const QF::RCPtr<QF::LMouseButtonParam>&) override { Add("left up hook"); }
    void Add(const std::string& s)
    {
        if (trace)
            trace->push_back(std::string(GetName().GetCString()) + ": " + s);
    }
    Trace* trace = nullptr;
};

// Subscribes to names of a distributor and records "<control>: <name>".
class NotificationRecorder : public QF::LNotificationClient
{
public:
    explicit NotificationRecorder(Trace& trace) : mTrace(trace) {}
    void Listen(const QF::RCPtr<QF::LControl>& control, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            Subscribe(QF::RCPtr<QF::LNotificationDistributor>(control.Get()), name);
            mNames[QF::InternNotificationName(name)] = control->GetName().GetCString();
        }
    }
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>& source,
                             const QF::ConstRCPtr<QF::LNotification>& n) override
    {
        auto* control = dynamic_cast<QF::LControl*>(source.Get());
        mTrace.push_back(std::string(control ? control->GetName().GetCString() : "?") + ": " + n->GetName());
        payloads.push_back(n->GetPayload());
    }
    std::vector<QF::RCPtr<QF::LRefCountedObject>> payloads;

private:
    Trace& mTrace;
    std::map<const char*, std::string> mNames;
};

struct LayoutValues
{
    int32_t tabStop = 0;
    int32_t zOrder = 0;
    bool clip = true;
    double x = 0, y = 0, width = 16, height = 40;
    uint32_t fill = 0xFF808080u; // one opaque look (a control without looks is never hit); 0: none
};

// A control of the base class (or T) under parent, made by the creator
// sequence from a descriptor of its own.
template <class T = QF::LControl>
QF::RCPtr<QF::LControl> MakeControl(const QF::RCPtr<QF::LControl>& parent, const char* name,
                                    const LayoutValues& values = {}, const QF::LStringTable::Map& params = {})
{
    auto d = QF::LControlDescriptor::Create("Control", name);
    QF::LLayoutDescriptor& l = *d->mLayoutRCPtr;
    l.mTabStop = values.tabStop;
    l.mZOrder = values.zOrder;
    l.mClipToParent = values.clip;
    l.mXPlacement.mPosition.mAbs = values.x;
    l.mYPlacement.mPosition.mAbs = values.y;
    l.mXSize.mAbs = values.width;
    l.mYSize.mAbs = values.height;
    if (!params.empty())
        d->mCreateParamsRCPtr = QF::LStringTable::Create(params);
    if (values.fill)
        d->mLookSet.mLooks.emplace_back(new QF::LLookDescriptor(values.fill));
    return QF::LControl::CreateInstance<T>(parent, d);
}

// A descriptor of class classKey with `looks` looks of distinct fills and
// create parameters, under parent's descriptor when one is given.
inline QF::RCPtr<QF::LControlDescriptor>
LooksDescriptor(const char* classKey, const char* name, const LayoutValues& values, int looks,
                const QF::LStringTable::Map& params = {},
                const QF::RCPtr<QF::LControlDescriptor>& parent = nullptr)
{
    auto d = QF::LControlDescriptor::Create(QF::String(classKey), QF::String(name), parent);
    QF::LLayoutDescriptor& l = *d->mLayoutRCPtr;
    l.mTabStop = values.tabStop;
    l.mXPlacement.mPosition.mAbs = values.x;
    l.mYPlacement.mPosition.mAbs = values.y;
    l.mXSize.mAbs = values.width;
    l.mYSize.mAbs = values.height;
    for (int i = 0; i < looks; ++i)
        d->mLookSet.mLooks.emplace_back(new QF::LLookDescriptor(0xFF000000u | static_cast<uint32_t>(i + 1)));
    if (!params.empty())
        d->mCreateParamsRCPtr = QF::LStringTable::Create(params);
    return d;
}

// A tab control under parent whose tabs are the given pages (class, name);
// the page descriptors, in order, for the pages' own children.
inline std::vector<QF::RCPtr<QF::LControlDescriptor>>
TabsDescriptor(const QF::RCPtr<QF::LControlDescriptor>& parent,
               const std::vector<std::pair<const char*, const char*>>& pages)
{
    auto tabs = QF::LControlDescriptor::Create(QF::String("TestApp.DiagnosticPage.TabControl"),
                                               QF::String("tabControl"), parent);
    auto buttons = QF::LControlDescriptor::Create(
        QF::String("TestApp.DiagnosticPage.TabControl.ButtonHolder"), QF::String("buttonHolder"), tabs);
    auto holder = QF::LControlDescriptor::Create(QF::String("TestApp.DiagnosticPage.TabControl.PageHolder"),
                                                 QF::String("pageHolder"), tabs);
    std::vector<QF::RCPtr<QF::LControlDescriptor>> made;
    for (const auto& [classKey, name] : pages) {
        LooksDescriptor("TestApp.MultiStateButton.TestAppStatusButton", name, {}, 9, {}, buttons);
        made.push_back(QF::LControlDescriptor::Create(QF::String(classKey), QF::String(name), holder));
    }
    return made;
}

// The device view with the children it cannot start without: a tab control
// whose tabs are the given pages (class, name), and the reset button; the
// page descriptors, in order.
inline std::vector<QF::RCPtr<QF::LControlDescriptor>>
DeviceViewDescriptor(const QF::RCPtr<QF::LControlDescriptor>& parent,
                     const std::vector<std::pair<const char*, const char*>>& pages = {
                         {"TestApp.HardwareControl.ButtonGroup", "diagnostic"}})
{
    auto view =
        QF::LControlDescriptor::Create(QF::String("TestApp.DeviceView"), QF::String("viewDevice"), parent);
    auto made = TabsDescriptor(view, pages);
    LooksDescriptor("TestApp.MultiStateButton.TestAppStatusButton", "resetButton", {}, 1, {}, view);
    return made;
}

inline QF::KeyCode Tab(uint32_t modifiers = 0)
{
    return QF::KeyCode::FromVirtualKey(QF::kVKeyTab, modifiers);
}

} // namespace qm25ta
