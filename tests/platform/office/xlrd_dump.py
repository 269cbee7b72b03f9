# Prints what python3-xlrd reads from a workbook, one cell a line, for our tests to compare.
import sys
import xlrd

sys.stdout.reconfigure(encoding="utf-8")
book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
for sheet in book.sheets():
    print("S\t" + sheet.name)
    for r in range(sheet.nrows):
        for c, cell in enumerate(sheet.row(r)):
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            v = cell.value
            if cell.ctype == xlrd.XL_CELL_TEXT:
                out = v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            elif cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                out = repr(float(v))
            else:
                out = str(int(v))
            print(f"C\t{r}\t{c}\t{cell.ctype}\t{out}")
