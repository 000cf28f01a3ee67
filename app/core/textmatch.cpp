#include "textmatch.h"

namespace TextMatch {

namespace {

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString fold(const QString &text)
{
    // Most names and every IMEI are ASCII; they skip the normaliser.
    if (isAscii(text))
        return text.toLower();
    // Folding can undo a composition, hence the second pass.
    return text.normalized(QString::NormalizationForm_KC)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC);
}

Query::Query(const QString &text) : m_folded(fold(text.trimmed())), m_matcher(m_folded) {}

bool Query::matches(QStringView foldedText) const
{
    return m_folded.isEmpty() || m_matcher.indexIn(foldedText) >= 0;
}

} // namespace TextMatch
