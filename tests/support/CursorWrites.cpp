#include "support/CursorWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"

#include <gtest/gtest.h>

namespace bw::test {

void storeThroughCursor(const QString& key, const QString& text, const QString& dateCreated)
{
    TableCursor& rs = *rsDescriptions;
    rs.seek(key);
    if (rs.noMatch()) {
        rs.addNew();
        rs.setField("File Name", key);
        rs.setField("Date Created", dateCreated);
    } else {
        rs.edit();
    }
    rs.setField("Description", text);
    rs.update();
}

void rekeyThroughCursor(const QString& from, const QString& to)
{
    TableCursor& rs = *rsDescriptions;
    rs.seek(from);
    ASSERT_FALSE(rs.noMatch()) << from.toStdString();
    rs.edit();
    rs.setField("File Name", to);
    rs.update();
}

void deleteThroughCursor(const QString& key)
{
    TableCursor& rs = *rsDescriptions;
    rs.seek(key);
    ASSERT_FALSE(rs.noMatch()) << key.toStdString();
    rs.deleteRecord();
}

} // namespace bw::test
