#pragma once

#include <QString>
#include <QStringMatcher>

// Literal, case- and width-insensitive "contains" for search fields. Texts are folded once (when
// rows arrive, when the query changes) so a keystroke only compares folded texts.
namespace TextMatch {

// NFKC (full-width letters and digits become ASCII) then case folding.
QString fold(const QString &text);

// A search text, folded once. Leading and trailing spaces are dropped; everything else, regular
// expression characters included, is matched literally.
class Query
{
public:
    Query() = default;
    explicit Query(const QString &text);

    bool isEmpty() const { return m_folded.isEmpty(); }
    const QString &folded() const { return m_folded; }
    // The empty query matches every text.
    bool matches(QStringView foldedText) const;

private:
    QString m_folded;
    QStringMatcher m_matcher;
};

} // namespace TextMatch
