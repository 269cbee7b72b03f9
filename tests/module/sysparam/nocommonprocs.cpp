// Stands in for a common library of another version: it loads, but has neither
// "FillDictionaryToItems" nor "ReadExcelFile". The marker lets the test see that this file,
// and not the real library, is the one the service library found.
extern "C" __attribute__((visibility("default"))) int SysparamTestMarker()
{
    return 1;
}
