// A common library that has the dictionary procedure but not the workbook reader.
#include <QStringList>

extern "C" __attribute__((visibility("default"))) int FillDictionaryToItems(const char *, QStringList *,
                                                                             QStringList *)
{
    return 0;
}
