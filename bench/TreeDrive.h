#pragma once

#include "search/DriveList.h"

#include <QFile>

// The drive list of a bench program: one drive, a bench tree, so that a search stays inside it.
class TreeDrive final : public bw::DriveSource {
public:
    explicit TreeDrive(const QByteArray& root) { m_list.entries.push_back({QFile::decodeName(root), root, true}); }
    bw::DriveList driveList() override { return m_list; }

private:
    bw::DriveList m_list;
};
