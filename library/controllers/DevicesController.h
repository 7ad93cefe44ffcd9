#pragma once

#include "statetree/StateNode.h"

#include <QObject>

#include <memory>
#include <vector>

class DeviceFilterModel;
class QAbstractItemModel;
class DeviceModel;
class LibrarianController;
class SimpleFilter;
class veyNfs;
namespace librarian {
class Librarian;
}

// The library client's view of the storage devices: the device list and its filtered
// views, the current device and the ejection state under
// "/Client/Librarian/DevicesController/". Least form: its construction.
class DevicesController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(QObject* deviceModel READ deviceModelObject CONSTANT)
    Q_PROPERTY(QObject* localDeviceModel READ localDeviceModelObject CONSTANT)
    Q_PROPERTY(QObject* deviceModelEjectable READ ejectableDeviceModelObject CONSTANT)

public:
    DevicesController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      LibrarianController* librarianController,
                      std::shared_ptr<librarian::Librarian> librarian,
                      const vey::refptr<veyNfs>& remoteFiles);
    ~DevicesController() override;

    DeviceModel& deviceModel() const { return *m_deviceModel; }
    DeviceFilterModel& ejectableDevices() const { return *m_ejectable; }
    QObject* deviceModelObject() const;
    QObject* localDeviceModelObject() const;
    QObject* ejectableDeviceModelObject() const;

private:
    // Keeps an index property's range at 0 to the count of the model's rows less one.
    void followCount(QAbstractItemModel* model, const vey::refptr<Property>& index);

    std::shared_ptr<librarian::Librarian> m_librarian;
    LibrarianController* m_librarianController;
    std::unique_ptr<DeviceModel> m_deviceModel;
    std::unique_ptr<DeviceFilterModel> m_ready;
    std::unique_ptr<DeviceFilterModel> m_local;
    std::shared_ptr<DeviceFilterModel> m_localReady;
    std::unique_ptr<DeviceFilterModel> m_ejectable;
    vey::refptr<SimpleFilter> m_deviceTypeFilter;
    vey::refptr<SimpleFilter> m_connectionFilter;
    vey::refptr<SimpleFilter> m_selectingFilter;
    std::vector<vey::refptr<Property>> m_properties;
};
