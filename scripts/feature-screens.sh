#!/usr/bin/env bash
# Takes the pictures of docs/features.md on a real X display: the host on Xvfb, driven with
# xdotool, the windows captured with ImageMagick's import. The data they show is made first
# through the server's HTTP methods on a fresh demo database (changes by 张三, returns by 李四).
#   scripts/feature-screens.sh [DIR]        (default docs/features)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$(realpath -m "${1:-docs/features}")"
mkdir -p "$out"
ZK_WITH_SCREENSHOTS=1 scripts/deps.sh
[ "${ZK_SKIP_BUILD:-0}" = 1 ] || scripts/build.sh
bin="$root/build/bin"
tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export FUNDHOST_CONFIG="$tmp/fundhost.conf" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
db="$tmp/demo.db"

# The data: record 1 changed, returned and changed again; record 7 changed and returned.
"$bin/divrin-server" init --db "$db" --demo --desk-config "$FUNDHOST_CONFIG" >/dev/null
"$bin/divrin-server" serve --db "$db" --listen 127.0.0.1:0 >"$tmp/serve.log" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 50); do grep -q listening "$tmp/serve.log" && break; sleep 0.1; done
url="http://$(grep -o '127.0.0.1:[0-9]*' "$tmp/serve.log" | head -1)"
token() { curl -sf -d "user=$1" -d "password=$1" "$url/login" | grep -o 'token="[^"]*"' | cut -d'"' -f2; }
call() { curl -sf -H "Authorization: Bearer $1" --data-binary "$3" "$url/call/$2" | grep -q 'result="[0-9]'; }
shown() {   # the number of the pending change of record $2, as the list shows it
  curl -sf -H "Authorization: Bearer $1" --data-binary '<Param Verify="1" ztbh="1" sclb="3"/>' "$url/call/Divrin_List" |
    grep -o "<z:row l_bh=\"$2\"[^>]*>" | grep -o 'l_bbh="[0-9]*"' | cut -d'"' -f2
}
maker=$(token 1)
checker=$(token 2)
call "$maker" Divrin_Edit '<Param Verify="1" bh="1" ztbh="1" zqnm="10002" sfzt="1" ztms="2" ztrq="20250630"/>'
call "$checker" Divrin_Return "<Params bh=\"1\" bbh=\"$(shown "$checker" 1)\" thyy=\"转投日期应与基金合同约定的分红日一致，请核对后重新提交\"/>"
call "$maker" Divrin_Edit '<Param Verify="1" bh="1" ztbh="1" zqnm="10002" sfzt="1" ztms="2" ztrq="20250715"/>'
call "$maker" Divrin_Edit '<Param Verify="1" bh="7" ztbh="1" zqnm="10012" sfzt="1" ztms="1" ztrq=""/>'
call "$checker" Divrin_Return "<Params bh=\"7\" bbh=\"$(shown "$checker" 7)\" thyy=\"改为按日转投需先经投资经理确认\"/>"
kill "$server"
wait "$server" 2>/dev/null || true

# An import workbook with problems on rows 3 to 7 (written by hand: an .xlsx is a zip of XML).
python3 - "$tmp/import-check.xlsx" <<'PY'
import sys, zipfile
rows = [["账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"],
        [1, 4, "002753", 1, 2, 20250630], [1, 7, "002753", 1, 2, 20250701], [9, 4, "003003", 0],
        [1, 4, "002753", 1, 2, 20250630], [2, 11, "999999", 0], [3, 4, "003003", 3], [2, 4, "004137", 1, 1]]
def cell(r, c, v):
    ref = "ABCDEF"[c] + str(r)
    if isinstance(v, str):
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, v)
    return '<c r="%s"><v>%s</v></c>' % (ref, v)
sheet = "".join('<row r="%d">%s</row>' % (i + 1, "".join(cell(i + 1, c, v) for c, v in enumerate(row)))
                for i, row in enumerate(rows))
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % rel)
    z.writestr("xl/worksheets/sheet1.xml", '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, sheet))
PY

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1400x900x24 >/dev/null 2>&1 &
pids+=("$!")
export DISPLAY="$display"
sleep 1

window() {   # waits for a visible window of that title and gives its id
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  echo "no window $1" >&2
  import -window root "$out/failed.png"
  exit 1
}
shot() { sleep 0.5; import -window "$1" "$tmp/shot.png"; convert "$tmp/shot.png" -strip +dither -colors 256 "PNG8:$out/$2"; }
host() {   # fundhost as operator $1 with the module open
  "$bin/fundhost" --embedded --db "$db" --user "$1" >/dev/null 2>&1 &
  pids+=("$!")
  main=$(window 基金证券核算)
  xdotool windowfocus --sync "$main"
  xdotool key alt+m Return
}

# 张三's file dialogs open in the folder of the workbooks (the folder chosen last).
mkdir -p "$XDG_CONFIG_HOME/fundhost/users"
printf '[Dialogs]\nLastFolder=%s\n' "$tmp" >"$XDG_CONFIG_HOME/fundhost/users/1.ini"

# 张三: the notice when the list loads, then the history of record 1 (the first row).
host 1
returned=$(window 修改被退回)
shot "$returned" returned.png
xdotool windowfocus --sync "$returned"
xdotool key Escape
sleep 0.5
xdotool mousemove 300 204 click 1
xdotool key ctrl+h
history=$(window 变更历史)
shot "$history" history.png
xdotool windowfocus --sync "$history"
xdotool key Escape
xdotool windowfocus --sync "$main"
sleep 0.5

# 检查导入文件 from the import button's menu, then the annotated copy beside the workbook.
xdotool mousemove 432 114 click 1
sleep 1
xdotool mousemove 450 192 click 1
dialog=$(window 选择数据文件)
xdotool windowfocus --sync "$dialog"
sleep 0.5
shot "$dialog" filedialog.png
xdotool type --delay 20 "$tmp/import-check.xlsx"
sleep 0.5
xdotool key Return
check=$(window 检查导入文件)
shot "$check" importcheck.png
eval "$(xdotool getwindowgeometry --shell "$check")"
xdotool mousemove $((X + WIDTH - 140)) $((Y + HEIGHT - 24)) click 1
sleep 1
[ -f "$tmp/import-check_检查结果.xlsx" ] || { echo "no annotated copy" >&2; exit 1; }
xdotool key Return
xdotool windowfocus --sync "$check"
xdotool key Escape
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# 李四: the popup menu of a pending change with 退回 and 变更历史, and the reason of a return.
host 2
sleep 1
xdotool mousemove 300 204 click 1
xdotool key Menu
sleep 0.7
import -window root "$tmp/root.png"
convert "$tmp/root.png" -crop 700x420+0+0 -strip +dither -colors 256 "PNG8:$out/popup.png"
xdotool mousemove 357 237 click 1
reason=$(window 退回修改)
xdotool windowfocus --sync "$reason"
xdotool type --delay 20 "转投日期与合同约定不符"
shot "$reason" returnreason.png
xdotool key Escape
sleep 0.5

# The editor in verify mode (the toolbar's 复核) with 退回 in its footer.
xdotool windowfocus --sync "$main"
xdotool mousemove 192 114 click 1
shot "$(window 红利转投资频率设置)" verifyreturn.png
xdotool key Escape
echo "Pictures written to $out"
