#include "host/veyDeviceManager.h"

veyDeviceManager::~veyDeviceManager() = default;
