/*
 * Hands an event to a list of observers held as plain pointers, with one mutex around the list and
 * around the calls. The empty classes at the end fix the event type, so that one object can
 * observe device lists and single devices through separate bases.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

template <class T> class veyObservable;

template <class T> class veyObserver
{
public:
    virtual ~veyObserver() = default;
    virtual void notify(T event, veyObservable<T>* source) = 0;
};

// Observers are not counted; one that dies before the observable must remove itself first.
template <class T> class veyObservable
{
public:
    virtual ~veyObservable() = default;

    // The same observer added twice is notified twice.
    void addObserver(veyObserver<T>* observer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.push_back(observer);
    }
    // Removes every registration of the observer.
    void removeObserver(veyObserver<T>* observer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    }
    // The mutex stays locked while the observers run, and it is not recursive: notify must not
    // add, remove or notify on the same observable. In return, once removeObserver has returned to
    // another thread, no call to that observer is still under way.
    void notifyObservers(T event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (veyObserver<T>* observer : m_observers)
            observer->notify(event, this);
    }

protected:
    void clearObservers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.clear();
    }

private:
    std::vector<veyObserver<T>*> m_observers;
    std::mutex m_mutex;
};

enum veyDeviceListObserverEventType
{
    AudioDeviceListChanged = 0,
    DefaultOutputDeviceChanged = 2,
    DefaultInputDeviceChanged = 3,
    MidiDeviceListChanged = 6,
    MidiDeviceListAboutToChange = 7,
};

enum veyDeviceObserverEventType
{
    DeviceChanged = 0,
};

class veyDeviceListObservable : public veyObservable<veyDeviceListObserverEventType>
{
};
class veyDeviceListObserver : public veyObserver<veyDeviceListObserverEventType>
{
};
class veyDeviceObservable : public veyObservable<veyDeviceObserverEventType>
{
};
class veyDeviceObserver : public veyObserver<veyDeviceObserverEventType>
{
};
