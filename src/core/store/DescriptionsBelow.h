#pragma once

#include "KeyRule.h"

#include <QString>

#include <vector>

namespace bw {

class Database;

// "Inside a folder", for every command that takes one (blurb ls, the descript.ion export, the
// comment export and import): a description is inside folder F when its key is a full path that
// starts with F + "/". Full paths compare exactly (KeyRule.h), so F/x holds F/x/a.txt and not
// F/X/a.txt. The keys inside F lie on DescriptionIndex between F + "/" and F + "0" ('0' follows
// '/'): BW_KEYS_INSIDE(?1, ?2) with the two bound from keysInside().
#define BW_KEYS_INSIDE(from, to) BW_KEY_OF("\"File Name\"") " >= " from " AND " BW_KEY_OF("\"File Name\"") " < " to

struct KeyRange {
    QString from; // the folder and "/"
    QString to; // the folder and "0"
};
// The range of the keys inside `folder`, an absolute path ("/" for every full path).
KeyRange keysInside(const QString& folder);

struct KeyAndText {
    QString key;
    QString text;
};

// Every description keyed by `folder` itself or by a full path inside it, in key order.
// Descriptions without a text are left out.
std::vector<KeyAndText> descriptionsBelow(Database& db, const QString& folder);

} // namespace bw
