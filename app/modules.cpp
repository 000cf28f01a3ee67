#include "modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <dlfcn.h>

namespace {

// The folder of the loaded application library, found through an address inside it.
QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

} // namespace

QStringList Module::candidates() const
{
    if (!m_override.isEmpty())
        return {m_override};
    const QString folder = libraryFolder();
    if (folder.isEmpty())
        return {};
    const QString name = QString::fromLatin1(m_fileName);
    return {QDir(folder).filePath(name), QDir(folder).filePath(QStringLiteral("kestrel/") + name)};
}

QObject *Module::load(const std::function<bool(QObject *)> &provides)
{
    // Kept for the whole process: neither the web engine nor the media stack can be unloaded once
    // they ran.
    if (m_loaded)
        return m_loaded;
    for (const QString &path : candidates()) {
        if (!QFileInfo::exists(path))
            continue;
        auto *loader = new QPluginLoader(path, QCoreApplication::instance());
        QObject *instance = loader->instance();
        if (instance && provides(instance)) {
            m_loaded = instance;
            return m_loaded;
        }
        qWarning("kestrel: module %s: %s", qPrintable(path),
                 qPrintable(instance ? QStringLiteral("wrong interface") : loader->errorString()));
        delete loader;
    }
    return nullptr;
}
