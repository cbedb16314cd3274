#include "platform/serial/PortList.h"

#include "platform/serial/HardwareId.h"
#include "platform/win32/WideText.h"

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>
#include <utility>

namespace platform {

namespace {

// A string value of a registry key, or empty.
std::wstring RegistryString(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes == 0) {
        return {};
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &bytes) != ERROR_SUCCESS) {
        return {};
    }
    value.resize(bytes / sizeof(wchar_t));
    // The stored string may or may not end in its terminator.
    while (!value.empty() && value.back() == L'\0') {
        value.pop_back();
    }
    return value;
}

// A text property of a device (the first string of a multi-string), or empty.
std::wstring DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD bytes = 0;
    ::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, nullptr, 0, &bytes);
    if (bytes == 0) {
        return {};
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(value.data()), bytes,
                                             nullptr)) {
        return {};
    }
    value.resize(::wcsnlen(value.c_str(), value.size()));
    return value;
}

std::wstring InstanceId(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    DWORD length = 0;
    ::SetupDiGetDeviceInstanceIdW(devices, &device, nullptr, 0, &length);
    if (length == 0) {
        return {};
    }
    std::wstring id(length, L'\0');
    if (!::SetupDiGetDeviceInstanceIdW(devices, &device, id.data(), length, nullptr)) {
        return {};
    }
    id.resize(::wcsnlen(id.c_str(), id.size()));
    return id;
}

// COM ports only: the Ports class also holds printer ports (LPT1).
bool IsComName(const std::string& name) {
    return name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
           (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm');
}

std::vector<SerialPortInfo> FromSetupApi() {
    std::vector<SerialPortInfo> ports;
    const HDEVINFO devices =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return ports;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        SerialPortInfo port;
        port.name = NarrowToUtf8(RegistryString(key, L"PortName"));
        ::RegCloseKey(key);
        if (!IsComName(port.name)) {
            continue;
        }
        port.friendlyName = NarrowToUtf8(DeviceProperty(devices, device, SPDRP_FRIENDLYNAME));
        // The instance id carries the serial number; the hardware id still names a device
        // whose instance id does not follow the USB form.
        UsbIdentity identity = ParseDeviceId(NarrowToUtf8(InstanceId(devices, device)));
        if (identity.vidPid.empty()) {
            identity =
                ParseDeviceId(NarrowToUtf8(DeviceProperty(devices, device, SPDRP_HARDWAREID)));
        }
        port.vidPid = std::move(identity.vidPid);
        port.serial = std::move(identity.serial);
        ports.push_back(std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return ports;
}

// The device map the serial drivers fill in: value names are driver devices, data the COM names.
std::vector<SerialPortInfo> FromDeviceMap() {
    std::vector<SerialPortInfo> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = static_cast<DWORD>(std::size(valueName));
        if (::RegEnumValueW(key, index, valueName, &nameLength, nullptr, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS) {
            break;
        }
        SerialPortInfo port;
        port.name = NarrowToUtf8(RegistryString(key, valueName));
        if (IsComName(port.name)) {
            ports.push_back(std::move(port));
        }
    }
    ::RegCloseKey(key);
    return ports;
}

// COM2 before COM10: by the number after "COM", then by name.
bool NaturalLess(const SerialPortInfo& a, const SerialPortInfo& b) {
    const auto number = [](const std::string& name) {
        unsigned long value = 0;
        for (std::size_t i = 3; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
            value = value * 10 + static_cast<unsigned long>(name[i] - '0');
        }
        return value;
    };
    const unsigned long numberA = number(a.name);
    const unsigned long numberB = number(b.name);
    return numberA != numberB ? numberA < numberB : a.name < b.name;
}

} // namespace

std::vector<SerialPortInfo> DescribeSerialPorts() {
    std::vector<SerialPortInfo> ports = FromSetupApi();
    if (ports.empty()) {
        ports = FromDeviceMap();
    }
    std::sort(ports.begin(), ports.end(), NaturalLess);
    // A port both a driver and a leftover entry name is one port.
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const SerialPortInfo& a, const SerialPortInfo& b) {
                                return a.name == b.name;
                            }),
                ports.end());
    return ports;
}

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> names;
    for (SerialPortInfo& port : DescribeSerialPorts()) {
        names.push_back(std::move(port.name));
    }
    return names;
}

} // namespace platform
