#pragma once

#include <memory>
#include <vector>

#include "Base_ListFrame.h"
#include "columnmenu.h"
#include "dataview.h"
#include "listfind.h"

// Internal state of TBaseListFrame shared by its source files.
struct TBaseListFrame::Private
{
    explicit Private(TBaseListFrame *frame) : columnMenu(frame) {}

    // Positions of the key fields, looked up once per reload for reading rows by number.
    std::vector<int> keyFieldIndexes;   // in the data set
    const data::DataSet *keyIndexesFor = nullptr;
    ColumnMenu columnMenu;
    TVariantList emptySelection;
    ListFind find;
};
