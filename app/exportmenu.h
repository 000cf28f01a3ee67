#pragma once

#include "csvexport.h"

#include <QString>

#include <functional>

class MyButton;
class QObject;
class QWidget;

// The "Export" header action of a list page: a sheet with CSV, PDF and Print. The table is taken when
// the operator picks one, from the rows the page shows; a list with more pages on the service asks
// first whether to load them all.
namespace ExportMenu {

struct Source
{
    QString title; // the report's title and the offered file name
    std::function<CsvExport::Table()> table;
    // Whether the service holds pages the list has not loaded.
    std::function<bool()> morePages;
    // Loads them all, then runs then; runs nothing when a page fails.
    std::function<void(std::function<void()> then)> loadAll;
};

MyButton *button(QWidget *page, std::function<void()> tapped);

// The sheet over the page; answers go to the receiver while it lives.
void show(QWidget *page, QObject *receiver, const Source &source);

// Copies the rows as tab-separated text and says how many.
void copy(const CsvExport::Table &table);

} // namespace ExportMenu
