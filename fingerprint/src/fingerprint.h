#pragma once

#include "source_result.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;

// What the operating system's device information service says about the machine.
struct DeviceInfo
{
    // The system's product name as QSysInfo::productType() spells it: "macos", "debian", ...
    QString productType;
};

// Asks the device information service; answers nothing when the request fails. The answer comes
// later, and only while the receiver lives.
using DeviceInfoRequest =
    std::function<void(QObject *receiver, std::function<void(const std::optional<DeviceInfo> &)> answer)>;

// A stable description of this machine: ten readings of the operating system, the displays and
// the floating-point unit, always in the same order. Taken fresh each time, never stored.
class Fingerprint
{
public:
    using Source = std::pair<QString, SourceResult>;

    explicit Fingerprint(std::vector<Source> sources) : m_sources(std::move(sources)) {}

    // Reads the ten sources one after another and hands the fingerprint to done once the device
    // information has answered, unless the receiver is gone by then.
    static void create(QObject *receiver, std::function<void(const Fingerprint &)> done,
                       DeviceInfoRequest deviceInfo = systemDeviceInfo());

    // The operating system's own answer.
    static DeviceInfoRequest systemDeviceInfo();

    const std::vector<Source> &sources() const { return m_sources; }
    // Null for a name that is not one of the sources.
    const SourceResult *source(const QString &name) const;

    // name:value parts joined by "|", e.g. platform:"linux"|timeZone:28800000|...
    QString toCanonicalString() const;
    // Lowercase hexadecimal SHA-256 of the canonical text's UTF-8 bytes.
    QString toString() const;

private:
    std::vector<Source> m_sources;
};
