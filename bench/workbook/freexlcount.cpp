// freexlcount FILE: the cells of the first sheet that FreeXL reads, counted and printed: the
// FreeXL peer of bench_workbook as a whole process (Debian ships the library without a tool).

#include <cstdio>

#include <freexl.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: freexlcount FILE\n");
        return 2;
    }
    const void *handle = nullptr;
    if (freexl_open(argv[1], &handle) != FREEXL_OK)
        return 1;
    unsigned int rows = 0;
    unsigned short columns = 0;
    long long cells = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        freexl_close(handle);
        return 1;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL)
                ++cells;
        }
    }
    freexl_close(handle);
    std::printf("%lld\n", cells);
    return 0;
}
