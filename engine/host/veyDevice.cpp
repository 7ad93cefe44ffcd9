/*
 * Stores a device's properties in a map; setting a key again replaces its value.
 */
#include "engine/host/veyDevice.h"

struct veyDevice::Properties
{
    veyDevice* device;
    std::map<std::string, boost::any> values;
};

veyDevice::veyDevice() : m_properties(new Properties{this, {}}) {}

veyDevice::~veyDevice() = default;

boost::any veyDevice::property(const std::string& key) const
{
    // Uses find() because operator[] would add the missing key.
    auto it = m_properties->values.find(key);
    return it == m_properties->values.end() ? boost::any() : it->second;
}

void veyDevice::setProperty(const std::string& key, const boost::any& value)
{
    m_properties->values[key] = value;
}
