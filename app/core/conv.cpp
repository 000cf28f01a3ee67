#include "conv.h"

#include <QString>
#include <QStringList>

#include <limits>

namespace Conv {

qint64 intValOfText(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return 0;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        const bool hexLetter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        const bool digit = decimal || (base == 16 && hexLetter);
        if (!digit)
            return 0;
    }
    bool ok = false;
    const quint64 magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return 0;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return 0;
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    // Hexadecimal texts may fill all 64 bits and read as a negative value, as a 64-bit parser would.
    if (magnitude > maxPositive && base == 10)
        return 0;
    return qint64(magnitude);
}

qint64 intVal(const Json &value, bool *ok)
{
    if (ok)
        *ok = true;
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return 0;
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const auto v = value.get<quint64>();
        if (v <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(v);
        break;
    }
    case Json::value_t::string:
        return intValOfText(QString::fromStdString(value.get_ref<const std::string &>()));
    default:
        break;
    }
    if (ok)
        *ok = false;
    return 0;
}

QString joined(const QList<qint64> &ids, QChar separator)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(separator);
}

} // namespace Conv
