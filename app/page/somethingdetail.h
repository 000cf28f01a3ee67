#pragma once

#include "basepage.h"

#include <QColor>

#include <functional>
#include <optional>

// One row of a detail page. An empty label makes the row a 12-high gap.
struct TEMP_LIST_ELEMENT
{
    QString label;
    // Shown at the right when there is no value.
    std::optional<QString> icon;
    std::optional<QString> value;
    // Grey when not given.
    std::optional<QColor> valueColor;
    std::function<void()> action;
};

// A frame page that shows one record as labelled rows, one under the other.
class SomethingDetailPage : public BasePageWidget
{
    Q_OBJECT

public:
    SomethingDetailPage(const RouteRequest &request, const QString &titleKey, QWidget *parent = nullptr);

    // Looked up at every drawing step, so a language switch shows at once.
    QString title() const;

private:
    QString m_titleKey;
};

class Pressable;

class SomethingDetailPageState : public BasePageWidgetState
{
    Q_OBJECT

public:
    explicit SomethingDetailPageState(SomethingDetailPage *page);

    QList<TEMP_LIST_ELEMENT> rows;

    // The row on screen now for rows[index], if it is shown; rows are made afresh when drawn.
    Pressable *rowControl(qsizetype index) const;

protected:
    // Title, and the rows as the body once loaded; subclasses fill rows first and add a bottom bar.
    void build() override;

private:
    QWidget *rowsWidget();
    QWidget *rowOf(const TEMP_LIST_ELEMENT &element, bool last);

    SomethingDetailPage *m_page;
    QWidget *m_rows = nullptr;
};
