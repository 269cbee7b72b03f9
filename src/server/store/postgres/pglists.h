#pragma once

#include "settingmerge.h"
#include "store.h"

namespace divrin::server {

class PgConnection;
class PgRow;
class TextCache;

// A version from columns l_bh, kind, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker,
// vc_fhr, d_sjc, l_bbh (the first of them at column 0). cache: shared texts, for long lists.
SettingVersion readPgVersion(const PgRow &row, TextCache *cache = nullptr);

// The rows of Store::listSettings or Store::listVersions of the PostgreSQL store, merged by
// SettingMerge, in a transaction of the caller's.
void pgList(PgConnection &db, SettingList list, const ListScope &scope, const SettingRowSink &sink);

} // namespace divrin::server
