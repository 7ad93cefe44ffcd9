#include "controllers/DevicesController.h"

#include "library/Librarian.h"
#include "models/DeviceFilterModel.h"
#include "models/DeviceModel.h"
#include "statetree/SimpleFilter.h"
#include "statetree/StateValue.h"
#include "translators/IntegerTranslator.h"

#include <QQmlEngine>

#include <algorithm>

using namespace DeviceModelRoles;

DevicesController::DevicesController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     LibrarianController* librarianController,
                                     std::shared_ptr<librarian::Librarian> librarian,
                                     const vey::refptr<veyNfs>& remoteFiles)
    : QObject(nullptr), StateNode(parent, "DevicesController", stateMap, AddToParent),
      m_librarian(std::move(librarian)), m_librarianController(librarianController),
      m_deviceModel(std::make_unique<DeviceModel>(m_librarian, librarianController, stateMap, remoteFiles)),
      m_ready(std::make_unique<DeviceFilterModel>(
          m_deviceModel.get(),
          DeviceFilterModel::Criteria{{IsMigrated, true}, {IsMigrating, false}, {IsCorrupted, false}})),
      m_local(std::make_unique<DeviceFilterModel>(m_deviceModel.get(),
                                                  DeviceFilterModel::Criteria{{IsLocal, true}})),
      m_localReady(std::make_shared<DeviceFilterModel>(
          m_deviceModel.get(),
          DeviceFilterModel::Criteria{{IsLocal, true}, {IsMigrated, true}, {IsMigrating, false}})),
      m_ejectable(std::make_unique<DeviceFilterModel>(m_deviceModel.get(),
                                                      DeviceFilterModel::Criteria{{IsEjectable, true}})),
      m_deviceTypeFilter(vey::makeRefcounted<SimpleFilter>(false)),
      m_connectionFilter(vey::makeRefcounted<SimpleFilter>(false)),
      m_selectingFilter(vey::makeRefcounted<SimpleFilter>(false))
{
    const auto keep = [this](const vey::refptr<Property>& property) {
        m_properties.push_back(property);
        return property;
    };
    const auto guarded = [&keep](const vey::refptr<Property>& property,
                                 const vey::refptr<SimpleFilter>& filter) {
        if (property)
            property->addFilter(filter.get());
        return keep(property);
    };
    keep(createProperty("EjectionInProgress", StateValue::makeTwoStateValue("No", "Yes", false)));
    keep(createProperty("EjectionBlocker", StateValue::makeIntegerWithDefault(0, 0, 65535)));
    keep(createProperty("NameOfDeviceBeingEjected", StateValue::makeEmptyString()));
    keep(createProperty("CancelEjection", StateValue::makeActionTriggerValue("-", "+"), Observe));
    keep(createProperty("ForceEjection", StateValue::makeTwoStateValue("Off", "On", false)));
    keep(createProperty("EjectionFailed", StateValue::makeTwoStateValue("No", "Yes", false), Observe));
    keep(createProperty("EjectionRollbackInProgress", StateValue::makeTwoStateValue("No", "Yes", false)));
    keep(createProperty("InitiallySelectCollectionDrives", StateValue::makeTwoStateValueOn("No", "Yes"),
                        Keep));
    keep(createProperty("DeviceSlots", StateValue::fromQStringList(QStringList())));
    keep(createProperty("Devices", StateValue::fromQStringList(QStringList())));
    keep(createProperty("RecordingDevices", StateValue::fromQStringList(QStringList())));
    keep(createProperty("CurrentDevice", StateValue::makeEmptyString(), Observe));
    keep(createProperty("CurrentDeviceNetworkPath", StateValue::makeEmptyString(), Observe));
    keep(createProperty("CurrentDeviceName", StateValue::makeEmptyString()));
    keep(createProperty("CurrentDeviceArtwork", StateValue::makeEmpty(StateTag::ByteArray)));
    guarded(createProperty("CurrentDeviceType", StateValue::makeEmptyString()), m_deviceTypeFilter);
    guarded(createProperty("HasUsbDeviceConnected", StateValue::makeTwoStateValue("", "", false)),
            m_connectionFilter);
    guarded(createProperty("HasSDCardConnected", StateValue::makeTwoStateValue("", "", false)),
            m_connectionFilter);
    keep(createProperty("SelectDevice", StateValue::makeActionTriggerValue("", ""), Observe));
    guarded(createProperty("IsSelectingDevice", StateValue::makeTwoStateValue("", "", false)),
            m_selectingFilter);
    followCount(m_ejectable.get(), keep(createProperty("DeviceEjectSelectionIndex",
                                                       StateValue::makeIntegerWithDefault(0, 0, 0))));
    keep(createProperty("EjectDevice", StateValue::makeActionTriggerValue("", ""), Observe));
    followCount(m_deviceModel.get(), keep(createProperty("DeviceSourceSelectionIndex",
                                                         StateValue::makeIntegerWithDefault(0, 0, 0))));
    // The remote deck picker's properties stay in the map for the GUI only.
    createProperty("RemoteDeckPickerContext", StateValue::makeIntegerWithDefault(0, 0, 2));
    createProperty("RemoteDeckPickerSelectionIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("RemoteDeckPickerSelected", StateValue::makeActionTriggerValue("", ""));
    createProperty("RemoteDeckPickerInformation", StateValue::makeEmptyString());

    // QML must never delete the model the controller owns.
    QQmlEngine::setObjectOwnership(m_deviceModel.get(), QQmlEngine::CppOwnership);
}

DevicesController::~DevicesController()
{
    for (const auto& filter : {m_deviceTypeFilter, m_connectionFilter, m_selectingFilter})
        filter->detach();
}

QObject* DevicesController::deviceModelObject() const
{
    return m_deviceModel.get();
}

QObject* DevicesController::localDeviceModelObject() const
{
    return m_local.get();
}

QObject* DevicesController::ejectableDeviceModelObject() const
{
    return m_ejectable.get();
}

void DevicesController::followCount(QAbstractItemModel* model, const vey::refptr<Property>& index)
{
    const auto update = [model, index] {
        if (vey::refptr<IntegerTranslator> range = translatorCast<IntegerTranslator>(index))
            range->setRange(0, std::max(0, model->rowCount() - 1));
    };
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, update);
    connect(model, &QAbstractItemModel::modelReset, this, update);
    connect(model, &QAbstractItemModel::layoutChanged, this, update);
}
