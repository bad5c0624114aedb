#pragma once

#include "platform/ProgramEnd.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace bw::test {

// One record as the sqlite3 shell would see it.
struct Row {
    QString key;
    QVariant description;
    QVariant date;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& row, std::ostream* os);

// Reads every record of a store through a connection of its own, ordered by key.
std::vector<Row> readRows(const QString& storePath);
// Writes a record straight into a store, past the program's own code.
void insertRow(const QString& storePath, const Row& row);
QByteArray fileBytes(const QString& path);

// Thrown by the program end that StoreFixture installs.
struct ProgramEnded {
    int status;
};

class ThrowingProgramEnd final : public ProgramEnd {
public:
    [[noreturn]] void end(int status) override { throw ProgramEnded{status}; }
};

// A new, open store in a temporary folder of its own (BLURBWISE_HOME points there).
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString folder() const { return m_dir->path(); }
    std::vector<Row> rows() const;
    void insert(const Row& row) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ThrowingProgramEnd m_end;
};

} // namespace bw::test
