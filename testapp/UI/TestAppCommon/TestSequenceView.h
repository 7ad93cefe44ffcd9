#pragma once

// A test page that runs a fixed sequence of tests of one parameter module
// and shows a status label per test and the log of the selected test. The
// page is at the same time that module: every status and log is one of its
// parameters, written through the main control and shown only when the
// parameter tree hands the value back (so the screen shows what the model
// holds, never what the page merely hoped to write).

#include "QFFramework/Controls/ListBox.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParameterizedModule.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/TestEngine.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "Engine/TestAppCommon/TestSequenceExecuter.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace QF {

struct TestEntry
{
    int32_t statusOffset = 0;
    int32_t logOffset = 0;
    RCPtr<LTestEngine> test;
    RCPtr<LTestStatusMultiLookLabel> label;
    RCPtr<LControl> button;
};
template <class E> using TestEntryArrayT = std::vector<E>;

// The pages' tables.
const TestSequenceDescription& GetIOTestGroups();
const TestSequenceDescription& GetMediaTestGroups();
const TestSequenceDescription& GetMemoryTestGroups();

// The memory page's sizes: kind 0 the RAM, 1 the internal flash, in bytes.
// The board's own by default; null restores it.
using MemorySizeSource = std::function<bool(int32_t kind, uint64_t& bytes)>;
void SetMemorySizeSource(MemorySizeSource source);
bool ReadMemorySize(int32_t kind, uint64_t& bytes);
// "%.0f GB" of bytes / 2^30 (in single precision) rounded up, or "UNKNOWN".
String FormatMemorySize(bool known, uint64_t bytes);
// The label's "LABEL" format filled with values. Without a format, the last
// value (the word); with other conversions than "%s"/"%%" or more "%s" than
// values, an assertion and the values separated by spaces.
String FillLabelFormat(const String& format, bool hasFormat, const std::vector<String>& values);

// The parts of the page that do not depend on its module type.
class LTestSequenceViewBase : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
    ~LTestSequenceViewBase() override;

    QFRESULT Initialize() override;
    TestResult GetTestResult() override;
    void ResetTestResults() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    RCPtr<LTestStatusMultiLookLabel> GetSelectedLabel() const { return mSelectedLabel; }
    const TestEntryArrayT<TestEntry>& GetEntries() const { return mEntries; }
    RCPtr<LTestSequenceExecuter> GetExecuter() const { return mExecuter; }

protected:
    virtual const TestSequenceDescription& GetDescription() const = 0;
    virtual LParameterizedModule& GetModule() = 0;
    // The module's place in the engine's tree, found once the engine is there.
    virtual void PlaceModule() = 0;
    virtual void UpdateStatusLabel(const TestEntry& entry, int8_t status);
    // The status word of the label's table, falling back to the page's.
    String StatusText(const TestEntry& entry, int8_t status);
    String LabelString(const TestEntry& entry, const char* key, bool& found);

    // The parameter side: what the module's SetValue does.
    void OnParamValue(const ParamDescriptor& descriptor, const Variant& value);

private:
    NotificationHandlerResultCode OnSequenceStarted(const RCPtr<LNotificationDistributor>&,
                                                    const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnSequenceCompleted(const RCPtr<LNotificationDistributor>&,
                                                      const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnStartClicked(const RCPtr<LNotificationDistributor>&,
                                                 const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnTestSelected(const RCPtr<LNotificationDistributor>&,
                                                 const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnTestStarted(const RCPtr<LNotificationDistributor>&,
                                                const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnTestCompleted(const RCPtr<LNotificationDistributor>&,
                                                  const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnTestLogChanged(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>&);

    TestEntry* FindEntryByEngineName(const String& name);
    void SetTestStatus(const TestEntry& entry, TestResult status);
    int32_t WriteParam(int32_t offset, const Variant& value, int missingMainControlLine);
    void ShowSelectedTestLog();
    void ShowLog(const Variant& lines);
    RCPtr<LControl> FindNamedChild(const String& name) const;

    RCPtr<LNotificationHandler<LTestSequenceViewBase>> mHandler;
    RCPtr<LTestSequenceExecuter> mExecuter;
    TestEntryArrayT<TestEntry> mEntries;
    RCPtr<LTestStatusMultiLookLabel> mSelectedLabel;
    RCPtr<LListBox> mLogListBox;
    RCPtr<LControl> mStartButton;
    // False while the list shows the instruction text, not a log.
    bool mShowsLog = false;
};

template <class T> const TestSequenceDescription& TestGroupsOf();
template <> inline const TestSequenceDescription& TestGroupsOf<IIOTests>()
{
    return GetIOTestGroups();
}
template <> inline const TestSequenceDescription& TestGroupsOf<IMediaTests>()
{
    return GetMediaTestGroups();
}
template <> inline const TestSequenceDescription& TestGroupsOf<IMemoryTest>()
{
    return GetMemoryTestGroups();
}

// Finds the module of type T in the engine's tree and takes its place;
// false when there is no engine or no such module.
bool PlaceViewModule(LParameterizedModule& view,
                     const std::function<bool(LParameterizedModule*)>& isSameType);

} // namespace QF

template <class T> class LTestSequenceView : public QF::LTestSequenceViewBase, public T
{
public:
    LTestSequenceView(const QF::RCPtr<QF::LControl>& parent, const QF::String& name)
        : QF::LTestSequenceViewBase(parent, name)
    {
    }

    // Values from the parameter tree; never passed on to a parent module.
    int32_t SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value, bool) override
    {
        OnParamValue(descriptor, value);
        return 0;
    }
    using QF::LTestSequenceViewBase::SetValue;

protected:
    const QF::TestSequenceDescription& GetDescription() const override { return QF::TestGroupsOf<T>(); }
    LParameterizedModule& GetModule() override { return *this; }
    void PlaceModule() override
    {
        QF::PlaceViewModule(*this, [](LParameterizedModule* m) { return dynamic_cast<T*>(m) != nullptr; });
    }
    void UpdateStatusLabel(const QF::TestEntry& entry, int8_t status) override;
};

template <class T> void LTestSequenceView<T>::UpdateStatusLabel(const QF::TestEntry& entry, int8_t status)
{
    QF::LTestSequenceViewBase::UpdateStatusLabel(entry, status);
}

// The memory page adds each memory's size to its label.
template <> void LTestSequenceView<IMemoryTest>::UpdateStatusLabel(const QF::TestEntry& entry, int8_t status);
