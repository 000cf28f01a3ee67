/*
 * Gathers ten named readings into one ordered list and turns that list into text and a hash.
 * create takes the locale at once, then waits for the device information; the callback adds the
 * other nine and hands the finished Fingerprint to done. toCanonicalString joins the list in its
 * stored order and toString hashes that text, so renaming, reordering or adding a reading changes
 * the hash.
 */
#include "fingerprint.h"
#include "sources/sources.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSysInfo>

#include <memory>

void Fingerprint::create(QObject *receiver, std::function<void(const Fingerprint &)> done,
                         DeviceInfoRequest deviceInfo)
{
    // Shared because the callback can outlive this call and std::function needs a copyable
    // callable; a copy of the callable still fills the same list.
    auto sources = std::make_shared<std::vector<Source>>();
    sources->emplace_back(QStringLiteral("locale"), Sources::locale());

    // Only the vendor waits for the operating system; every later reading follows its answer.
    deviceInfo(receiver, [receiver = QPointer<QObject>(receiver), sources,
                          done = std::move(done)](const std::optional<DeviceInfo> &info) {
        if (!receiver)
            return;
        sources->emplace_back(QStringLiteral("vendor"), Sources::vendor(info));
        sources->emplace_back(QStringLiteral("platform"), Sources::platform());
        sources->emplace_back(QStringLiteral("timeZone"), Sources::timeZone());
        sources->emplace_back(QStringLiteral("math"), Sources::math());
        sources->emplace_back(QStringLiteral("architecture"), Sources::architecture());
        sources->emplace_back(QStringLiteral("pixelRatio"), Sources::pixelRatio());
        sources->emplace_back(QStringLiteral("numberOfProcessors"), Sources::numberOfProcessors());
        sources->emplace_back(QStringLiteral("screenResolution"), Sources::screenResolution());
        sources->emplace_back(QStringLiteral("motionReduced"), Sources::motionReduced());
        // The move empties the shared list, so a request must answer only once: a second answer
        // would lack the locale.
        done(Fingerprint(std::move(*sources)));
    });
}

DeviceInfoRequest Fingerprint::systemDeviceInfo()
{
    return [](QObject *receiver, std::function<void(const std::optional<DeviceInfo> &)> answer) {
        // Queued, so that the answer arrives like any other system reply: later, and to a live receiver.
        QMetaObject::invokeMethod(
            receiver, [answer = std::move(answer)] { answer(DeviceInfo{QSysInfo::productType()}); },
            Qt::QueuedConnection);
    };
}

// The result points into m_sources, so it is valid only while this Fingerprint lives and is not
// assigned to.
const SourceResult *Fingerprint::source(const QString &name) const
{
    for (const auto &[sourceName, result] : m_sources)
        if (sourceName == name)
            return &result;
    return nullptr;
}

QString Fingerprint::toCanonicalString() const
{
    QStringList parts;
    parts.reserve(qsizetype(m_sources.size()));
    for (const auto &[name, result] : m_sources)
        parts.append(name + QLatin1Char(':') + result.canonicalText());
    return parts.join(QLatin1Char('|'));
}

QString Fingerprint::toString() const
{
    return QString::fromLatin1(
        QCryptographicHash::hash(toCanonicalString().toUtf8(), QCryptographicHash::Sha256).toHex());
}
