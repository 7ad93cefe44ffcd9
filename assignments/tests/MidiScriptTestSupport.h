#pragma once

// Fixtures of the controller script tests: QML objects made from text, a recorder that
// handlers report to, an input port that delivers on its own thread, an output port that keeps
// what it was sent, and a device identifier whose list the test sets.

#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyMidiDevice.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace scripttest {

// What the scripts' handlers call: `recorder.call(name, channel, value)`.
class Recorder : public QObject
{
    Q_OBJECT
public:
    struct Call
    {
        QString name;
        QVariant channel;
        QVariant value;
    };
    Q_INVOKABLE void call(const QString& name, const QVariant& channel, const QVariant& value)
    {
        calls.push_back({name, channel, value});
    }
    QStringList names() const
    {
        QStringList n;
        for (const Call& c : calls)
            n << c.name;
        return n;
    }
    std::vector<Call> calls;
};

// A QML engine with the recorder in its context; objects made from text live until the end.
class QmlFixture : public ::testing::Test
{
protected:
    QmlFixture() { engine.rootContext()->setContextProperty(QStringLiteral("recorder"), &recorder); }

    template <class T = QObject> T* create(const QByteArray& body, const char* imports = "")
    {
        const QByteArray text =
            QByteArray("import QtQuick 2.0\nimport veyAssignments 1.0\n") + imports + body;
        QQmlComponent component(&engine);
        component.setData(text, QUrl());
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (object)
            objects.emplace_back(object);
        return qobject_cast<T*>(object);
    }

    Recorder recorder;
    QQmlEngine engine;
    std::vector<std::unique_ptr<QObject>> objects;
};

// A MIDI output port that records every message it is given.
class RecordingOutPort : public veyMidiOutDevice
{
public:
    std::string name() const override { return "Midi::Out::Test"; }
    void send(const veyMidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(message.bytes);
    }
    std::vector<std::vector<unsigned char>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(sent, {});
    }
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> sent;
};

// An input port that delivers on a thread of its own, as the sequencer's input thread does.
class FakeInPort : public veyMidiInDevice
{
public:
    std::string name() const override { return "Midi::In::Pad"; }
    bool start(veyDeviceCallback* callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_callback)
            return false;
        m_callback = callback;
        return true;
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = nullptr;
    }
    veyDeviceCallback* callback() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callback;
    }
    void inject(const std::vector<veyMidiMessage>& messages)
    {
        std::thread input([&] {
            for (const veyMidiMessage& message : messages)
                if (veyDeviceCallback* target = callback())
                    target->processMidi(this, 1, &message);
        });
        input.join();
    }

private:
    mutable std::mutex m_mutex;
    veyDeviceCallback* m_callback = nullptr;
};

// An identifier with no device manager; the test hands it the identified devices.
class FixedIdentifier : public veyDeviceIdentifier
{
public:
    FixedIdentifier() : veyDeviceIdentifier(nullptr) {}
    void set(std::vector<vey::refptr<veyIdentifiedDevice>> devices)
    {
        setIdentifiedDevices(std::move(devices));
    }
};

inline std::vector<unsigned char> bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> b;
    for (int v : values)
        b.push_back(static_cast<unsigned char>(v));
    return b;
}

} // namespace scripttest
