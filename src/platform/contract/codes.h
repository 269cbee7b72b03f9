#pragma once

// The codes that the module and the server exchange in rowsets and parameter texts. Header-only
// and below both, so that neither includes the other to agree on them.

namespace divrin {

// l_xgbz of a setting: the kind of its change awaiting review.
enum ChangeKind : int {
    ChangeNone = 0,     // no pending change (the committed setting)
    ChangeAdded = 1,
    ChangeModified = 2,
    ChangeDeleted = 3,
};

// Rights on an account book (Host_BookGrants) or a screen (Host_FormGrant), l_grant.
enum Grant : int {
    GrantMaintain = 1,  // a book: add, edit, undo; a screen: add and import
    GrantDelete = 2,
    GrantVerify = 4,
};

} // namespace divrin
